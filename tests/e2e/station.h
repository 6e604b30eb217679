// End-to-end runs of the built program in temporary station directories.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace e2e {

/// How to start the program.
struct run_options {
  std::vector<std::string> args;  // the arguments after argument 0
  std::string argv0;              // argument 0; empty: the station's program path
  std::string cwd;                // empty: the station's FBB directory
  std::vector<std::pair<std::string, std::string>> env;  // set on top of drive C
  long file_size_limit = -1;      // RLIMIT_FSIZE in bytes, with SIGXFSZ ignored
  long address_space_limit = -1;  // RLIMIT_AS in bytes
  long kill_after_us = -1;        // SIGKILL this many microseconds after the start
};

/// What a run left: its standard output (redirected to a pipe) and its exit status, or
/// 128 + the signal that ended it.
struct run_result {
  std::string out;
  int status = -1;
};

/// Runs the program at `binary` with argument 0 and the rest as given. When the environment
/// names a checker in VASKEL_TEST_VALGRIND (for instance "valgrind --error-exitcode=99 -q"),
/// the program runs under it, started through a link at argument 0 so that it still finds
/// its INIT.SRV; a run with a resource limit, or whose argument 0 holds no slash or names an
/// existing file, runs without it.
run_result run_program(const std::string& binary, const run_options& options,
                       const std::string& default_argv0, const std::string& default_cwd,
                       const std::string& drive_c);

/// DOS text: every LF as CR LF.
std::string dos(const std::string& text);

/// An INIT.SRV with comments and empty lines between its entries, whose 5th meaningful line
/// is `system_line` and 14th is `report_line`.
std::string init_srv(const std::string& system_line, const std::string& report_line);

/// A station: drive C is a scratch directory, the station lives in C:\FBB, and INIT.SRV names
/// C:\FBB\ for both the route file and the report unless a test writes another.
class station {
 public:
  station();
  std::string path(const std::string& name) const { return fbb_ + "/" + name; }
  const std::string& fbb_dir() const { return fbb_; }
  const std::string& root() const { return root_.path(); }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  run_result run(const run_options& options = {}) const;
  run_result run_with(std::vector<std::string> args) const;

 private:
  test_support::scratch_dir root_;
  std::string fbb_;
};

/// The console text of a complete run up to the route pass's progress lines.
std::string run_header(bool sort, const std::string& report_path = "C:\\FBB\\VASKEL.RES");

/// The route pass's progress line for the counts as they stand.
std::string progress(long total, long discarded, long duplicates);

}  // namespace e2e
