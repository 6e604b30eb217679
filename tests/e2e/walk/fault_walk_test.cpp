// Every file operation of a complete run made to fail in turn: the run is driven in this
// process through the disk's fault seam, once cleanly to count its operations and then once
// for every operation, and after each the station must hold its route data whole.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "console/texts.h"
#include "e2e/promise.h"
#include "platform/disk.h"
#include "run/run_program.h"

namespace e2e {
namespace {

struct driven {
  run_result result;
  int64_t operations;
};

// The file system of a walk: whether it refuses hard links (and with what answer), and
// renames that must not replace.
struct file_system {
  int link_refusal = 0;
  bool no_replace_refused = false;
};

// One run of the program in this process, with the `fail_at`th disk operation failing.
driven drive(const std::string& fbb, bool sort, int64_t fail_at, int fail_error = EIO,
             file_system fs = {}) {
  platform::disk d;
  d.fail_at = fail_at;
  d.fail_error = fail_error;
  test_support::refuse_links(d, fs.link_refusal);
  test_support::refuse_renames_without_replacing(d, fs.no_replace_refused);
  driven run;
  run.result = run_in_process(fbb, sort, d);
  run.operations = d.operations;
  return run;
}

// A dry run with each of its operations failing in turn: whatever fails, it ends with its
// listing or with the message of the failure, and the station stays as it was, to the byte.
TEST(DryRunFaultWalk, ChangesNothingWhicheverOperationFails) {
  const station s;
  const test_support::env_guard drive_c("VASKEL_DRIVE_C", s.root().c_str());
  s.write("HROUTE.SYS", generated_route_file(route_mix::every_kind, 7, 3000));
  s.write("HROUTE.OLD", "X Q1OLD = Q1OLD.QA.QB\r\n");
  const std::string before = test_support::snapshot(s.root());
  const auto dry = [&](int64_t fail_at) {
    const test_support::cwd_guard here(s.fbb_dir());
    std::string argv0 = s.fbb_dir() + "/vaskel";
    std::string option = "-nq";
    char* argv[] = {argv0.data(), option.data(), nullptr};
    platform::disk d;
    d.fail_at = fail_at;
    driven ran{};
    ran.result.status =
        run::run_program(2, argv, d, {&ran.result.out, &ran.result.errors}).exit_status;
    ran.operations = d.operations;
    return ran;
  };
  const driven clean = dry(-1);
  ASSERT_EQ(clean.result.status, 0);
  ASSERT_TRUE(clean.result.out.ends_with("nessun file e' stato modificato.\n"));
  // Quiet: the log's first line, then the run's own console.
  const std::string clean_out = after_log_line(clean.result.out);
  ASSERT_GT(clean.operations, 3);
  // A look of the verdict at a place the run would write to that fails: that place, and the
  // system's answer, on standard error.
  const std::string fbb = s.fbb_dir();
  namespace texts = console::texts;
  const std::string verdicts[] = {texts::would_fail(fbb, texts::place_route_dir, EIO),
                                  texts::would_fail(fbb + "/HROUTE.OLD", texts::place_backup, EIO),
                                  texts::would_fail(fbb, texts::place_report_dir, EIO),
                                  texts::would_fail(fbb + "/VASKEL.RES", texts::place_report, EIO),
                                  texts::would_fail(fbb, texts::place_run_dir, EIO)};
  int verdict_looks = 0;
  for (int64_t n = 0; n < clean.operations; ++n) {
    const driven faulted = dry(n);
    EXPECT_EQ(test_support::snapshot(s.root()), before) << "operation " << n;
    if (faulted.result.status == 0) {
      EXPECT_EQ(after_log_line(faulted.result.out), clean_out) << "operation " << n;
    } else if (std::find(std::begin(verdicts), std::end(verdicts), faulted.result.errors) !=
               std::end(verdicts)) {
      ++verdict_looks;
      EXPECT_EQ(faulted.result.status, 1) << "operation " << n;
      EXPECT_EQ(after_log_line(faulted.result.out), clean_out) << "operation " << n;
    } else {
      EXPECT_EQ(faulted.result.status, 1) << "operation " << n;
      // The message's leading line end is dropped where it would make an empty line.
      const std::string out = "\n" + after_log_line(faulted.result.out);
      // A root run refuses, before anything is read, a place whose walk failed.
      EXPECT_TRUE(out.ends_with("\nNon riesco a leggere C:\\FBB\\HROUTE.SYS\n") ||
                  out.starts_with("\nSpiacente non riesco ad aprire") ||
                  out == "\nNon riesco ad aprire C:\\FBB\\VASKEL.RES\n")
          << "operation " << n << ": " << faulted.result.out;
    }
  }
  // The route file's directory, HROUTE.OLD, the report's directory and the report's name.
  EXPECT_EQ(verdict_looks, 4);
  std::printf("[ walk     ] dry run: %lld operations walked; %d failed a look of the verdict\n",
              static_cast<long long>(clean.operations), verdict_looks);
}

struct walk_case {
  const char* name;
  bool sort;
  bool old_backup;  // an HROUTE.OLD from an earlier run is there
  bool route_on_other_file_system;
  // The system's answer of the failing operation. EPERM is also what link(2) answers on a file
  // system without hard links: the backup is then made by copy and the run goes on.
  int fail_error = EIO;
  // A file system without hard links (every link refused), or without renames that must not
  // replace: the backup is a copy, and every operation of that run fails in turn.
  file_system fs = {};
};

void PrintTo(const walk_case& c, std::ostream* os) {
  *os << c.name;
}

// What a run wrote on standard error, judged by how it ended: nothing after a complete run
// (apart from a directory that could not be locked, which the run goes on without), and one
// line naming a host path of the station with the system's answer after a failure.
std::vector<std::string> broken_errors(const std::string& errors, run_ending how, int fail_error,
                                       const std::vector<std::string>& station_dirs) {
  std::vector<std::string> broken;
  const std::string answer = std::string(": ") + std::strerror(fail_error);
  const bool one_line = !errors.empty() && errors.find('\n') == errors.size() - 1;
  const std::string lead = "vaskel: ";
  std::string path;
  if (one_line && errors.starts_with(lead)) {
    const size_t end = errors.find(": ", lead.size());
    if (end != std::string::npos) path = errors.substr(lead.size(), end - lead.size());
  }
  const bool station_path =
      path.starts_with("%tmp") ||
      std::any_of(station_dirs.begin(), station_dirs.end(),
                  [&](const std::string& dir) { return !dir.empty() && path.starts_with(dir); });
  if (how == run_ending::complete) {
    if (!errors.empty() && !(one_line && station_path &&
                             errors.ends_with(answer + ", proseguo senza bloccare la directory\n")))
      broken.push_back("a complete run wrote on standard error: " + errors);
    return broken;
  }
  // A root run whose walk over a place failed refuses the place it could not judge, and a
  // look that failed while the route file's name was checked refuses the route file: the
  // place is a directory on the way to the station, or one of the station's.
  const auto on_the_way = [&](const std::string& place) {
    return std::any_of(station_dirs.begin(), station_dirs.end(), [&](const std::string& dir) {
      return !dir.empty() && (place == "/" || dir == place || dir.starts_with(place + "/") ||
                              place.starts_with(dir + "/"));
    });
  };
  const std::string unjudged =
      std::string(": non so dire chi puo' cambiarlo (") + std::strerror(fail_error) + "); ";
  const size_t judged_at = errors.find(unjudged);
  if (one_line && errors.starts_with(lead) && judged_at != std::string::npos) {
    if (!on_the_way(errors.substr(lead.size(), judged_at - lead.size())))
      broken.push_back("an unjudged place off the station's way: " + errors);
    return broken;
  }
  const size_t route_unjudged_at = errors.find(": non so dire se il file delle rotte");
  if (one_line && errors.starts_with(lead) && route_unjudged_at != std::string::npos) {
    const std::string place = errors.substr(lead.size(), route_unjudged_at - lead.size());
    if (errors != console::texts::route_not_judged(place, fail_error) || !on_the_way(place))
      broken.push_back("the route file's name not judged, off the station's way: " + errors);
    return broken;
  }
  // The answer is the fault's: an old backup whose delete failed is reported as such.
  if (!one_line || !station_path || !errors.ends_with(answer + "\n"))
    broken.push_back("standard error is not one line naming a station file: " + errors);
  return broken;
}

class FaultWalk : public testing::TestWithParam<walk_case> {};

TEST_P(FaultWalk, KeepsTheRouteDataWholeWhicheverOperationFails) {
  const walk_case& c = GetParam();
  const station s;
  const test_support::other_file_system_dir other(s.root());
  if (c.route_on_other_file_system && other.path().empty())
    GTEST_SKIP() << "no second file system at /dev/shm";
  const test_support::env_guard drive_c("VASKEL_DRIVE_C", s.root().c_str());
  const test_support::env_guard drive_d("VASKEL_DRIVE_D", other.path().c_str());

  // 6001 kept lines: six runs and five merges, whose later inputs are larger than a
  // stream's buffer, so that reads fail in the middle of a run too.
  const auto file_system = [&](platform::disk& d) {
    test_support::refuse_links(d, c.fs.link_refusal);
    test_support::refuse_renames_without_replacing(d, c.fs.no_replace_refused);
  };
  const route_promise p = in_process_promise(
      s, generated_route_file(route_mix::every_kind, 6, 6000), c.sort,
      c.route_on_other_file_system ? other.path() : "", c.old_backup, file_system);
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(run_files(p.run_dir).size(), 0u);
  if (c.sort) {
    ASSERT_NE(p.sorted, p.cleaned);
    ASSERT_GE(std::count(p.complete_out.begin(), p.complete_out.end(), '.'), 6);
  }

  int survived = 0, placing_failed = 0, ended = 0;
  const int64_t operations = walk_every_operation(
      p, s.fbb_dir(),
      [&](platform::disk& d, int64_t k) {
        file_system(d);
        d.fail_at = k;
        d.fail_error = c.fail_error;
      },
      [&](const walked_run& faulted) {
        run_ending how;
        std::vector<std::string> broken = broken_promises(p, faulted.result, &how);
        for (const std::string& b :
             broken_errors(faulted.result.errors, how, c.fail_error, {s.root(), other.path()}))
          broken.push_back(b);
        // Whatever the fault left, an ordinary run after it keeps every record.
        const driven next = drive(s.fbb_dir(), false, -1, EIO, c.fs);
        for (const std::string& b : broken_by_next_run(p, next.result))
          broken.push_back("after the fault: " + b);
        std::string listed;
        for (const std::string& b : broken) listed += "\n  " + b;
        EXPECT_TRUE(broken.empty()) << "operation " << faulted.operation << " failing (of "
                                    << faulted.operations << " the run met):" << listed;
        if (how == run_ending::complete) ++survived;
        if (how == run_ending::result_not_placed) ++placing_failed;
        if (how == run_ending::failure) ++ended;
      });
  std::printf(
      "[ walk     ] %s: %lld operations walked, %lld runs; %d survived the fault, %d "
      "ended with the result not placed, %d ended at the fault\n",
      c.name, static_cast<long long>(operations), static_cast<long long>(operations) + 3, survived,
      placing_failed, ended);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, FaultWalk,
    testing::Values(
        walk_case{"Sorted", true, false, false},
        walk_case{"SortedOverAnOldBackup", true, true, false},
        walk_case{"SortedAcrossFileSystems", true, false, true},
        walk_case{"Unsorted", false, true, false},
        walk_case{"UnsortedWithoutHardLinks", false, true, false, EPERM},
        walk_case{"SortedWithHardLinksRefused", true, true, false, EIO, {EPERM}},
        walk_case{"UnsortedOnAFileSystemWithoutHardLinks", false, false, false, EIO, {EOPNOTSUPP}},
        walk_case{
            "SortedWithoutHardLinksOrNoReplaceRenames", true, true, false, EIO, {EOPNOTSUPP, true}},
        walk_case{
            "SortedAcrossFileSystemsWithoutHardLinks", true, true, true, EIO, {EOPNOTSUPP, true}}),
    [](const testing::TestParamInfo<walk_case>& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
