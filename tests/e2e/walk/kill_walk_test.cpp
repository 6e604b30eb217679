// A run killed outright (SIGKILL) just before each of its disk operations, and the run after
// it: the killed run is a child of the test process, driven through the fault seam, and what
// it left must be a station the next run completes from, the route file whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "e2e/promise.h"
#include "platform/disk.h"

namespace e2e {
namespace {

// One run of the program in a child process, killed by SIGKILL just before its `kill_at`th
// disk operation. Yields the signal or status it ended by (128 + the signal).
int killed_run(const route_promise& p, const std::string& fbb, int64_t kill_at,
               const std::function<void(platform::disk&)>& file_system) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    platform::disk d;
    if (file_system) file_system(d);
    d.signal_at = kill_at;
    d.signal_number = SIGKILL;
    const run_result r = run_in_process(fbb, p.sort, d);
    ::_exit(r.status);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// The names a run makes beside the route file before renaming them into place, and run files.
std::vector<std::string> scratch_names(const route_promise& p) {
  std::vector<std::string> found = run_files(p.run_dir);
  for (const auto& entry : std::filesystem::directory_iterator(p.route_dir)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".%") != std::string::npos) found.push_back(name);
  }
  return found;
}

struct kill_case {
  const char* name;
  bool sort;
  int link_refusal;     // not 0: a file system without hard links, where HROUTE.OLD is a copy
  bool across = false;  // the route file on another file system: the sorted result is copied
};

// By its name: printing the bytes would read the padding, which no one set.
void PrintTo(const kill_case& c, std::ostream* os) {
  *os << c.name;
}

class KillWalk : public testing::TestWithParam<kill_case> {};

TEST_P(KillWalk, TheRunAfterAKillAtAnyMomentCompletesWithTheRightFile) {
  const kill_case& c = GetParam();
  const station s;
  const test_support::other_file_system_dir other(s.root());
  if (c.across && other.path().empty()) GTEST_SKIP() << "no second file system at /dev/shm";
  const test_support::env_guard drive_c("VASKEL_DRIVE_C", s.root().c_str());
  const test_support::env_guard drive_d("VASKEL_DRIVE_D", other.path().c_str());
  const auto file_system = [&](platform::disk& d) {
    test_support::refuse_links(d, c.link_refusal);
  };
  // Three runs and two merges.
  const route_promise p = in_process_promise(s, shuffled_route_file(51, 2500), c.sort,
                                             c.across ? other.path() : "", true, file_system);
  ASSERT_FALSE(HasFailure());
  if (c.sort) {
    ASSERT_NE(p.sorted, p.cleaned);
  }
  const std::string& finished = c.sort ? p.sorted : p.cleaned;

  reset_station(p);
  platform::disk counted;
  file_system(counted);
  ASSERT_EQ(run_in_process(s.fbb_dir(), c.sort, counted).status, 0);
  const int64_t operations = counted.operations;
  int left_as_it_was = 0, left_finished = 0;
  for (int64_t k = 0; k < operations; ++k) {
    reset_station(p);
    // A report of an earlier night, which the killed run may leave or replace whole.
    const std::string old_report = "VASKEL.RES of an earlier run\r\n";
    test_support::write_file(p.report_host, old_report);
    std::vector<std::string> broken;
    if (killed_run(p, s.fbb_dir(), k, file_system) != 128 + SIGKILL)
      broken.push_back("the run was not killed");
    if (!report_as_before_or_whole(p, old_report))
      broken.push_back("VASKEL.RES is neither the earlier report nor a whole new one");
    const std::string route = test_support::read_file(p.route_dir + "/HROUTE.SYS");
    const std::optional<std::string> backup =
        test_support::file_exists(p.route_dir + "/HROUTE.OLD")
            ? std::optional<std::string>(test_support::read_file(p.route_dir + "/HROUTE.OLD"))
            : std::nullopt;
    // HROUTE.SYS is the route file as it was or the finished one, never anything between;
    // once finished, HROUTE.OLD is the route file as it was.
    if (route == p.before) {
      ++left_as_it_was;
    } else if (route == finished) {
      ++left_finished;
      if (backup != p.before) broken.push_back("HROUTE.SYS finished, HROUTE.OLD not the old one");
    } else {
      broken.push_back(route == p.cleaned ? "HROUTE.SYS is the cleaned, unsorted file"
                                          : "HROUTE.SYS is neither the old nor the finished file");
    }
    // The next run, as the station makes it, completes from there: the finished file in place,
    // HROUTE.OLD the file it found, no scratch name left in the locked directories.
    platform::disk next_disk;
    file_system(next_disk);
    const run_result next = run_in_process(s.fbb_dir(), c.sort, next_disk);
    if (next.status != 0)
      broken.push_back("the next run ended with " + std::to_string(next.status));
    if (test_support::read_file(p.route_dir + "/HROUTE.SYS") != finished)
      broken.push_back("the next run did not leave the finished file");
    // From the route file as it was, the next run's report is a complete run's (from the
    // finished one it counts other lines).
    if (route == p.before && !report_as_before_or_whole(p, std::nullopt))
      broken.push_back("the next run's report is not whole");
    const std::string found = route == p.before ? p.before : finished;
    if (test_support::read_file(p.route_dir + "/HROUTE.OLD") != found)
      broken.push_back("the next run's HROUTE.OLD is not the file it found");
    for (const std::string& name : scratch_names(p))
      broken.push_back("left after the next run: " + name);
    EXPECT_TRUE(broken.empty()) << "killed before operation " << k << " of " << operations << ":"
                                << listed(broken);
  }
  EXPECT_GT(left_as_it_was, 0);
  EXPECT_GT(left_finished, 0);
  std::printf("[ killed   ] %s: %lld runs killed, %d left the route file as it was, %d finished\n",
              c.name, static_cast<long long>(operations), left_as_it_was, left_finished);
}

INSTANTIATE_TEST_SUITE_P(Runs, KillWalk,
                         testing::Values(kill_case{"Sorted", true, 0},
                                         kill_case{"SortedWithABackupCopy", true, EOPNOTSUPP},
                                         kill_case{"SortedAcrossFileSystems", true, 0, true},
                                         kill_case{"Unsorted", false, 0},
                                         kill_case{"UnsortedWithABackupCopy", false, EOPNOTSUPP}),
                         [](const testing::TestParamInfo<kill_case>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace e2e
