// The promise a run makes to the operator, whatever ends it: the route data is whole, every
// failure shows its exact message and ends with status 1, and run files are left only where
// the sort's failure rules leave them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "e2e/station.h"
#include "platform/disk.h"

namespace e2e {

/// What a station held before a run, and what complete runs made of it.
struct route_promise {
  std::string route_dir;  // host directory of HROUTE.SYS and HROUTE.OLD
  std::string run_dir;    // host directory of the run files (the current directory)
  std::string report_host;
  std::string init_shown;    // INIT.SRV as the messages show it
  std::string route_shown;   // HROUTE.SYS as the messages show it
  std::string backup_shown;  // HROUTE.OLD as the messages show it
  std::string report_shown;  // VASKEL.RES as the messages show it
  bool sort = true;
  bool memory_may_run_out = false;  // "\nErrore allocazione memoria." may end the run anywhere

  std::string before;                     // HROUTE.SYS before the run
  std::optional<std::string> old_before;  // HROUTE.OLD before the run, if there was one
  std::string cleaned;                    // HROUTE.SYS after a complete run without /S
  std::string sorted;                     // HROUTE.SYS after a complete run with /S
  std::string complete_out;               // the console of a complete run
  std::string complete_report;            // VASKEL.RES of a complete run
};

/// How a run that ended by itself ended.
enum class run_ending { complete, result_not_placed, failure };

/// Every part of the promise that a run which ended by itself (with `r`'s console and status)
/// broke, judged from the console and from what it left on disk. Empty when all was kept.
/// `how`, when given, learns how the run ended.
std::vector<std::string> broken_promises(const route_promise& p, const run_result& r,
                                         run_ending* how = nullptr);

/// The same for a run ended by SIGKILL at some moment: the route data must be whole and the
/// console must be the beginning of a complete run's.
std::vector<std::string> broken_after_kill(const route_promise& p, const run_result& r);

/// What an ordinary run (`next`, without /S) after any of these broke: it must end well and
/// keep every record of the route file as it was, whichever whole file it found.
std::vector<std::string> broken_by_next_run(const route_promise& p, const run_result& next);

/// Whether the report at `p.report_host` is `before` (its bytes before the run; none when
/// there was no report) or a complete run's report whole, its timestamp aside.
bool report_as_before_or_whole(const route_promise& p, const std::optional<std::string>& before);

/// The broken promises, one to a line, for a test's message.
std::string listed(const std::vector<std::string>& broken);

/// The run files (names beginning with "%tmp") in a directory, sorted.
std::vector<std::string> run_files(const std::string& dir);

/// A route file of `records` distinct call signs, every seventh repeated and every eleventh
/// line a comment, in a shuffled order.
inline std::string shuffled_route_file(unsigned seed, int records) {
  return test_support::generated_route_file(test_support::route_mix::repeats_and_comments, seed,
                                            records);
}

/// The promise of a station with this route file, from two complete runs of the program.
/// With `other`, the route file lies on drive D there, and `options` learns the drive.
route_promise promise_for(const station& s, const std::string& route, bool sort,
                          const std::string& other = "", run_options* options = nullptr);

/// The same from two complete runs in this process (run_in_process), each through a disk that
/// `file_system`, when given, sets up (as a file system without hard links, say). With
/// `other`, the route file lies on drive D there, which the caller maps. With `old_backup`,
/// an HROUTE.OLD of an earlier run stands beside the route file before each run.
route_promise in_process_promise(const station& s, const std::string& route, bool sort,
                                 const std::string& other = "", bool old_backup = true,
                                 const std::function<void(platform::disk&)>& file_system = {});

/// A run of an in-process walk, as `walk_every_operation` hands it over: the operation chosen
/// for it, what it left, the signal the process would end by, and the disk operations it met.
struct walked_run {
  int64_t operation = 0;
  run_result result;
  int signal = 0;
  int64_t operations = 0;
};

/// Walks every disk operation of a complete run of `p`'s station in this process, in the
/// station directory `fbb`: one run through a disk `arm` sets up for operation -1 counts
/// them; then, for each operation k, the station goes back to `p` and the program runs
/// through a disk `arm` sets up for k (a fault or a signal at it), and `judge` sees that run.
/// Each run must reach its chosen operation. Yields the operations of the complete run.
int64_t walk_every_operation(const route_promise& p, const std::string& fbb,
                             const std::function<void(platform::disk&, int64_t)>& arm,
                             const std::function<void(const walked_run&)>& judge);

/// The station reset to `p` and one complete run with /S timed: its wall-clock microseconds,
/// or -1 when it did not end with status 0.
long timed_complete_run_us(const station& s, const route_promise& p);

/// One run of the program in this process, as main runs it, in the station directory `fbb`
/// (the current directory), with /S or without, through the disk `d` and its fault seam.
/// `signal`, when given, learns the signal the process would end by.
run_result run_in_process(const std::string& fbb, bool sort, platform::disk& d,
                          int* signal = nullptr);

/// Puts the station's files back as they were before a run: INIT.SRV untouched, HROUTE.SYS
/// and HROUTE.OLD as `p` has them, every other file (report, run files, leftovers) removed.
void reset_station(const route_promise& p);

}  // namespace e2e
