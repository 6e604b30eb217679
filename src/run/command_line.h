// The command line: the options, wherever they stand, and the DOS switch /S.
#pragma once

#include <string>
#include <vector>

namespace run {

/// An argument that is no option and does nothing: the run says so on standard error.
struct ignored_argument {
  std::string text;  // as the operator gave it
  bool sort_switch;  // /S or /s, but not the first argument that is not an option
};

/// What the operator asked for.
struct command_line {
  enum class asks { run, help, version, usage_error };
  asks what = asks::run;
  bool dry_run = false;       // -n, --dry-run: list what a run would drop, change nothing
  bool quiet = false;         // -q, --quiet: no banner, each progress line once, in its final state
  bool sort = false;          // the switch, the first argument that is not an option, is /S or /s
  bool config_given = false;  // -c FILE, --config=FILE, --config FILE: the last one counts
  std::string config_file;    // the station's INIT.SRV or fbb.conf, as the operator named it
  bool user_given = false;    // -u USER, --user=USER, --user USER: the last one counts
  std::string user;           // the user to act as, by name or numeric id
  std::string not_understood;   // with asks::usage_error: the option as the operator gave it
  bool lacks_argument = false;  // with asks::usage_error: that option needs a value after it
  bool meant_sort = false;      // with asks::usage_error: the option was -s, -S or --sort
  std::vector<ignored_argument> ignored;  // in the order given
};

/// Reads the arguments after argument 0. Every argument that begins with "-" is an option
/// wherever it stands, up to "--", which ends the options; "-" alone is not one. Short
/// options may be grouped (-nq); long ones are taken only in full. -c takes the rest of its
/// argument as the file, or the next argument when nothing follows it (-nqc FILE, -cFILE);
/// --config takes what follows its "=", or the next argument. The first of -h/--help
/// and -V/--version wins over every other argument, an unknown option included; otherwise
/// the first unknown option makes a usage error. -u and --user take their user the same
/// way. The first argument that is not an option is the switch; later ones are ignored.
/// Every argument that is no option and does not turn the sort on is listed in `ignored`.
command_line read_command_line(int argc, char** argv);

}  // namespace run
