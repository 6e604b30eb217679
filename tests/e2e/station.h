// End-to-end runs of the built program in temporary station directories.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "route_files.h"
#include "test_support.h"

namespace e2e {

/// Whether the tests were built with AddressSanitizer, which reserves more address space
/// than a memory-exhaustion test's limit allows.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

/// The program's standard output: a pipe the test reads, a pipe whose reader has gone
/// before the program starts, no open descriptor at all, or /dev/full, which takes nothing.
enum class console_state { read, reader_gone, closed, full };

/// Every run of the tests that bound it ends within this time, or is killed and fails.
constexpr long kBoundUs = 30'000'000;

/// How to start the program.
struct run_options {
  std::vector<std::string> args;  // the arguments after argument 0
  std::string argv0;              // argument 0; empty: the station's program path
  std::string cwd;                // empty: the station's FBB directory
  std::vector<std::pair<std::string, std::string>> env;  // set on top of drive C
  long file_size_limit = -1;      // RLIMIT_FSIZE in bytes (SIGXFSZ left as a shell leaves it)
  long address_space_limit = -1;  // RLIMIT_AS in bytes
  mode_t umask = 022;             // the file-creation mask of the run
  console_state console = console_state::read;
  long kill_after_us = -1;           // send `kill_signal` this many microseconds after the start
  int kill_signal = 9;               // SIGKILL
  long start_after_us = 0;           // the program starts this long after the call
  std::vector<int> ignored_signals;  // ignored when the program starts, as under nohup
  int user = -1;  // a test run as root: the user (and group) id the program runs as
};

/// What a run left: its standard output (redirected to a pipe), its standard error, and its
/// exit status, or 128 + the signal that ended it, and the wall-clock seconds between which
/// it ran.
struct run_result {
  std::string out;
  std::string errors;
  int status = -1;
  std::time_t started = 0;
  std::time_t ended = 0;
};

/// Runs the program at `binary` with argument 0 and the rest as given. The run sees no
/// VASKEL_DRIVE_ variable of the test's own environment: only drive C and `options.env`; nor
/// FBBCONF, and no usual place of fbb.conf (VASKEL_FBBCONF_PATH empty), unless `options.env`
/// sets them.
/// When the environment
/// names a checker in VASKEL_TEST_VALGRIND (for instance "valgrind --error-exitcode=99 -q"),
/// the program runs under it, started through a link at argument 0 so that it still finds
/// its INIT.SRV; a run with a resource limit, or whose argument 0 holds no slash or names an
/// existing file, runs without it.
run_result run_program(const std::string& binary, const run_options& options,
                       const std::string& default_argv0, const std::string& default_cwd,
                       const std::string& drive_c);

using test_support::dos;

/// An INIT.SRV with comments and empty lines between its entries, whose 5th meaningful line
/// is `system_line` and 14th is `report_line`.
std::string init_srv(const std::string& system_line, const std::string& report_line);

/// The built program where every user of the machine may reach it. When the tests run as
/// root (whose runs act as another user, or start the program as one), the build tree may
/// lie under a directory only root may enter (a clone in `mktemp -d`): the program is then
/// copied, once per test binary, into a fresh directory of mode 0755 under /tmp, removed
/// when the test binary ends. Otherwise the built program itself.
const std::string& reachable_program();

/// Whether a test of root's runs must run rather than skip: the tests run as root under CI
/// (CI=true, as CI services set it), where a skipped test of root's safety over a user's
/// station would leave that safety unchecked while the run stays green.
bool root_tests_must_run();

/// Skips a test of root's runs that cannot run here, saying why; where such a test must run
/// (`root_tests_must_run`), the test fails with the reason instead.
#define SKIP_ROOT_TEST(why)                                                                    \
  do {                                                                                         \
    const std::string why_skipped_ = (why);                                                    \
    if (::e2e::root_tests_must_run())                                                          \
      GTEST_FAIL() << "a test of root's runs must run as root under CI, but " << why_skipped_; \
    GTEST_SKIP() << why_skipped_;                                                              \
  } while (false)

/// A station: drive C is a scratch directory, the station lives in C:\FBB (in the directory
/// named `dir_name` under drive C), and INIT.SRV names C:\FBB\ for both the route file and
/// the report unless a test writes another.
class station {
 public:
  explicit station(const std::string& dir_name = "FBB", const std::string& init_name = "INIT.SRV");
  std::string path(const std::string& name) const { return fbb_ + "/" + name; }
  const std::string& fbb_dir() const { return fbb_; }
  const std::string& root() const { return root_.path(); }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  /// Removes everything in the station directory but INIT.SRV, as before a first run.
  void clear_but_init_srv() const;
  /// The names in the station directory, sorted and separated by blanks.
  std::string listing() const { return test_support::list_dir(fbb_); }
  run_result run(const run_options& options = {}) const;
  run_result run_with(std::vector<std::string> args) const;

 private:
  test_support::scratch_dir root_;
  std::string fbb_;
};

/// The lock of a directory held by this process, as another run would hold it, until the
/// guard goes.
class held_lock {
 public:
  explicit held_lock(const std::string& dir);
  ~held_lock();
  held_lock(const held_lock&) = delete;
  held_lock& operator=(const held_lock&) = delete;

 private:
  int fd_;
};

/// The console text of a complete run up to the route pass's progress lines.
std::string run_header(bool sort, const std::string& report_path = "C:\\FBB\\VASKEL.RES");

/// The route pass's progress line for the counts as they stand.
std::string progress(long total, long discarded, long duplicates);

/// The counts of a route pass.
struct tally {
  long total = 0;
  long discarded = 0;
  long duplicates = 0;
  long valid() const { return total - discarded; }
};

/// The verdict on each line the route pass reads, one letter a line (a piece of an over-long
/// line is a line): 'k' a new record, 'x' discarded, 'd' a call sign already stored.
tally count(std::string_view verdicts);

/// The progress lines the route pass shows for lines judged as `verdicts` say, read to the
/// end: a state before each line is judged, then the final counts.
std::string pass_progress(std::string_view verdicts);

/// The console text from the backup rename through the record writer's "  ok.".
std::string rename_and_write(long records, const std::string& route_path = "C:\\FBB\\HROUTE.SYS",
                             const std::string& backup_path = "C:\\FBB\\HROUTE.OLD");

/// The console text of the report step and the closing message.
std::string report_and_end(const std::string& report_path = "C:\\FBB\\VASKEL.RES");

/// The whole console text of a complete run without /S over lines judged as `verdicts` say.
std::string complete_run(std::string_view verdicts, const std::string& route_dir = "C:\\FBB\\",
                         const std::string& report_path = "C:\\FBB\\VASKEL.RES");

using test_support::call_sign;
using test_support::generated_route_file;
using test_support::numbered_record;
using test_support::route_mix;

/// The number a report gives after `label` ("Numero record : "), or "<none>".
std::string count_in_report(const std::string& report, const std::string& label);

/// The bytes of a report with the counts and the timestamp given.
std::string report_bytes(const tally& counts, const std::string& stamp);

/// Whether `report` is a report of `counts` whose timestamp is the local time (or, with
/// `utc_offset`, UTC shifted by that many seconds) of a second within the run's window.
testing::AssertionResult is_report(const std::string& report, const tally& counts,
                                   const run_result& run,
                                   std::optional<long> utc_offset = std::nullopt);

/// The console of a quiet run after its first line, the log's start.
std::string after_log_line(const std::string& out);

/// Whether `out` begins with a log's first line: the local date and time of a second within
/// the run's window as ISO 8601 (with its offset from UTC), the version and the
/// configuration file `config`.
testing::AssertionResult starts_log(const std::string& out, const run_result& run,
                                    const std::string& config);

}  // namespace e2e
