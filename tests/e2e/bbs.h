// The Linux BBS around the nightly maintenance script examples/linfbb/30_vaskel: a scratch
// tree laid out as the BBS's start-up script lays out its own, the script run as that
// start-up script runs it, and MAIL.IN read as the BBS's importer reads it.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "e2e/station.h"

namespace e2e {

/// One message the importer takes from MAIL.IN.
struct imported_message {
  std::string header;  // the line that starts it, "SP SYSOP"
  std::string to;      // the recipient
  std::string title;   // at most 60 bytes: the importer cuts a longer one
  std::vector<std::string> body;
};

/// What the importer makes of MAIL.IN, read strictly by its rules: pieces of at most 79 bytes
/// (a longer line goes on as a piece of its own), a line end after each LF, CR LF or lone
/// CR; outside a message, a piece beginning with "#" skipped and one beginning with "S" (either
/// case) with a blank in column 2 or 3 starting a message, whose recipient is at most 6
/// characters without a dot and may be followed only by "@ BBS", "< FROM" and "$ BID" fields,
/// and whose next line is the title; in a message, a piece beginning with "/EX" ending it and
/// one beginning with "/AB" aborting it; a Ctrl-Z anywhere ending the message and the file.
struct mail_in_reading {
  std::vector<imported_message> messages;  // ended by /EX (or by a Ctrl-Z)
  int aborted = 0;                         // ended by /AB
  std::vector<std::string> refused;        // headers the importer refuses
  std::vector<std::string> stray;          // pieces outside a message that start none
  bool open_at_end = false;                // a message the end of the file left open
  bool ctrl_z = false;                     // a Ctrl-Z ended the reading
};
mail_in_reading import_mail_in(std::string_view bytes);

/// The lines of a message body that carry `text`: a line ends at LF, CR LF or a lone CR;
/// bytes below 0x20 but tab are dropped; each line begins with a blank and holds at most 78
/// bytes, a longer one folded into parts of 77 bytes after the blank.
std::vector<std::string> body_lines(std::string_view text);

/// A user of the machine without privileges, for the runs as root over a station that user
/// keeps; none, with the reason, when the tests do not run as root or the user is missing.
struct machine_user {
  uid_t uid = 0;
  gid_t gid = 0;
};
std::optional<machine_user> unprivileged_user(const char* name, std::string& why_not);

/// A BBS under a scratch root, laid out as the package's start-up script expects it with its
/// fixed paths moved under the root: the configuration directory etc/ax25/fbb (fbb.conf,
/// epurmess.ini, port.sys, lang/), the data directory var/ax25/fbb (also the BBS's directory,
/// with mail/ and the other directories the start-up script checks), the library directory
/// lib/fbb whose script/maintenance/ holds a copy of 30_vaskel and nothing else, sbin/ with
/// vaskel and the BBS's fbbgetconf (when installed), and doc/. And private/secret, a file
/// only root may read, which no run may read, change or mail.
class bbs {
 public:
  bbs();
  std::string at(const std::string& relative = "") const { return root_ / relative; }
  std::string conf_dir() const { return at("etc/ax25/fbb"); }
  std::string conf() const { return at("etc/ax25/fbb/fbb.conf"); }
  std::string data(const std::string& name = "") const { return at("var/ax25/fbb/" + name); }
  std::string mail_in() const { return data("mail/mail.in"); }
  std::string lib() const { return at("lib/fbb"); }
  std::string sbin(const std::string& name = "") const { return at("sbin/" + name); }
  std::string secret() const { return at("private/secret"); }
  /// The secret's bytes, size, mode, links and time of change, for a check that nothing
  /// changed it.
  std::string secret_state() const;
  /// Writes fbb.conf: the call and these lines (ROOT stands for the scratch root).
  void write_conf(std::string lines) const;
  /// An executable file.
  void write_program(const std::string& path, const std::string& text) const;

  /// The environment the start-up script gives its maintenance scripts.
  std::vector<std::pair<std::string, std::string>> bbs_environment(const std::string& path) const;
  /// Runs the installed 30_vaskel as the start-up script runs it: in the BBS's directory, with
  /// that environment and `more` on top, killed after 90 seconds (its status then 137).
  run_result run_script(const std::vector<std::pair<std::string, std::string>>& more = {},
                        const std::string& path = "") const;
  /// The PATH the start-up script gives: its tool directory, SBINDIR, then the system's.
  std::string bbs_path() const { return lib() + "/tool:" + sbin() + ":/usr/bin:/bin"; }

 private:
  test_support::scratch_dir root_;
};

}  // namespace e2e
