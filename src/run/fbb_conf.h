// fbb.conf, the configuration file of a BBS that runs natively on Linux: lines of
// `key = value`, of which the program takes `data`, as the directory of hroute.sys, and
// `import`, the path of MAIL.IN, whose directory gets the report; for a key the file does not
// give, the place built into the BBS.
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
struct linux_station_conf_entries {
  std::optional<std::string> data;
  std::optional<std::string> import;
};

/// The entries as the BBS reads the bytes of fbb.conf: lines of at most 255 bytes (a longer
/// one goes on as a line of its own), ending at a NUL; leading white space skipped; empty
/// lines and lines beginning with "#" ignored. The key is the first four bytes of the first
/// word (which ends at white space or "="), letter case ignored, so `import` is `impo`. The
/// value is what follows the first "=", leading white space skipped; one that begins with a
/// double quote runs to the last double quote of the line, or to its end.
linux_station_conf_entries parse_linux_station_conf(std::string_view bytes);

/// The places the BBS takes for a key fbb.conf does not give: those of the BBS as Debian
/// builds it, /var/ax25/fbb for `data` and /var/ax25/fbb/mail/mail.in for `import`, or those
/// of a BBS built for /usr/local, the same under /usr/local.
enum class bbs_defaults { var, usr_local };

/// The defaults of the BBS that keeps its fbb.conf at `place`, one of the usual places: those
/// of /usr/local for /usr/local/etc/ax25/fbb/fbb.conf and /usr/local/etc/ax25/fbb.conf.
bbs_defaults defaults_of_place(std::string_view place);

/// The station the entries describe: hroute.sys, hroute.old in the directory `data` (a "/"
/// added when it has none at the end), vaskel.res in the directory of `import`, each name
/// matched with letter case ignored when one of that name exists in another case; Linux paths
/// used as written and shown as they are. Without a `data` line, the BBS's default data
/// directory; without an `import` line or with an empty one, its default MAIL.IN (the BBS then
/// imports nothing, but the report still needs a place). A `data` line with an empty value
/// ends the run with the configuration's message, naming `path`.
base::outcome<fbb_paths> linux_station_paths(platform::disk& d,
                                             const linux_station_conf_entries& entries,
                                             const std::string& path,
                                             bbs_defaults defaults = bbs_defaults::var);

/// Reads the fbb.conf at `path` (a host path, named as given in the messages) and describes
/// its station, or fails with "Spiacente non riesco ad aprire %s\a\n".
base::outcome<fbb_paths> read_linux_station_conf(platform::disk& d, const std::string& path,
                                                 bbs_defaults defaults = bbs_defaults::var);

}  // namespace run
