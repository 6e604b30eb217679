// fbb.conf, the configuration file of a BBS that runs natively on Linux: lines of
// `key = value`, of which the program takes `data`, the directory of hroute.sys, and
// `import`, the path of MAIL.IN, whose directory gets the report.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/outcome.h"
#include "platform/disk.h"
#include "run/fbb_paths.h"

namespace run {

/// The two entries, each as the last line of its key gives it, with a trailing CR and
/// trailing white space dropped; none when no line has the key.
struct fbb_conf_entries {
  std::optional<std::string> data;
  std::optional<std::string> import;
};

/// The entries as the BBS reads the bytes of fbb.conf: lines of at most 255 bytes (a longer
/// one goes on as a line of its own), ending at a NUL; leading white space skipped; empty
/// lines and lines beginning with "#" ignored. The key is the first four bytes of the first
/// word (which ends at white space or "="), letter case ignored, so `import` is `impo`. The
/// value is what follows the first "=", leading white space skipped; one that begins with a
/// double quote runs to the last double quote of the line, or to its end.
fbb_conf_entries parse_fbb_conf(std::string_view bytes);

/// The station the entries describe: hroute.sys, hroute.old in the directory `data` (a "/"
/// added when it has none at the end), vaskel.res in the directory of `import` (by default
/// mail/mail.in under `data`), each name matched with letter case ignored when one of that
/// name exists in another case; Linux paths used as written, shown as they are, and a Ctrl-Z
/// in the route file dropped. Without a `data` value the run ends with the configuration's
/// message, naming `path`.
base::outcome<fbb_paths> fbb_conf_station(platform::disk& d, const fbb_conf_entries& entries,
                                          const std::string& path);

/// Reads the fbb.conf at `path` (a host path, named as given in the messages) and describes
/// its station, or fails with "Spiacente non riesco ad aprire %s\a\n".
base::outcome<fbb_paths> read_fbb_conf(platform::disk& d, const std::string& path);

}  // namespace run
