// Two runs at once where the file system cannot lock: one run, in a child process, is held
// just before one of its disk operations while a whole second run goes through, then goes on;
// for every operation of the first. Neither takes the other's files, and HROUTE.SYS is whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "e2e/promise.h"
#include "platform/disk.h"

namespace e2e {
namespace {

// The pipes between the held run and the test: "held" tells the test the run is waiting,
// "go" lets it on.
int g_held_write = -1;
int g_go_read = -1;

extern "C" void hold_here(int) {
  const char held = 'h';
  if (::write(g_held_write, &held, 1) != 1) return;
  char go;
  while (::read(g_go_read, &go, 1) < 0 && errno == EINTR) {
  }
}

// SIGUSR1 handled by `hold_here` for the guard's lifetime, and SIGPIPE ignored: a run let on
// may have ended already.
class usr1_holds {
 public:
  usr1_holds() {
    struct sigaction action {};
    action.sa_handler = hold_here;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGUSR1, &action, &before_);
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    sigemptyset(&ignored.sa_mask);
    ::sigaction(SIGPIPE, &ignored, &pipe_before_);
  }
  ~usr1_holds() {
    ::sigaction(SIGUSR1, &before_, nullptr);
    ::sigaction(SIGPIPE, &pipe_before_, nullptr);
  }
  usr1_holds(const usr1_holds&) = delete;
  usr1_holds& operator=(const usr1_holds&) = delete;

 private:
  struct sigaction before_ {};
  struct sigaction pipe_before_ {};
};

// A file system that cannot lock, and perhaps not link.
void without_locks(platform::disk& d, int link_refusal) {
  d.sys.flock = platform::refused_flock<ENOLCK>;
  test_support::refuse_links(d, link_refusal);
}

// A run in a child process, held just before its operation `k` until `let_on`; its exit
// status comes from `ended`.
struct held_run {
  pid_t pid = -1;
  int held_read = -1;
  int go_write = -1;
};

// Starts the run and waits until it is held (or has ended without reaching `k`).
held_run start_held(const route_promise& p, const std::string& fbb, int64_t k, int link_refusal) {
  int held[2];
  int go[2];
  held_run run;
  if (::pipe(held) != 0) return run;
  if (::pipe(go) != 0) {
    ::close(held[0]);
    ::close(held[1]);
    return run;
  }
  std::fflush(nullptr);
  run.pid = ::fork();
  if (run.pid == 0) {
    ::close(held[0]);
    ::close(go[1]);
    g_held_write = held[1];
    g_go_read = go[0];
    platform::disk d;
    without_locks(d, link_refusal);
    d.signal_at = k;
    d.signal_number = SIGUSR1;
    ::_exit(run_in_process(fbb, p.sort, d).status);
  }
  ::close(held[1]);
  ::close(go[0]);
  run.held_read = held[0];
  run.go_write = go[1];
  char c;
  while (::read(run.held_read, &c, 1) < 0 && errno == EINTR) {
  }
  return run;
}

// Lets the held run on and waits for its end: its exit status, or -1.
int let_on(held_run& run) {
  // A run that ended before reaching its operation reads nothing; the byte goes nowhere.
  if (::write(run.go_write, "g", 1) != 1) {
  }
  int status = 0;
  const bool ended = run.pid > 0 && ::waitpid(run.pid, &status, 0) == run.pid;
  ::close(run.held_read);
  ::close(run.go_write);
  return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// How the two runs meet: the second goes through whole while the first is held; or both are
// held at the same operation, and the first ends before the second goes on.
enum class meeting { second_whole, both_held };

struct two_runs {
  int first = -1;
  int second = -1;
  std::string second_errors;
  std::string between;  // HROUTE.SYS once the first ended, while the second is still held
};

two_runs overlapped(const route_promise& p, const std::string& fbb, int64_t k, int link_refusal,
                    meeting how) {
  two_runs ran;
  held_run first = start_held(p, fbb, k, link_refusal);
  if (how == meeting::second_whole) {
    platform::disk d;
    without_locks(d, link_refusal);
    const run_result second = run_in_process(fbb, p.sort, d);
    ran.second = second.status;
    ran.second_errors = second.errors;
    ran.first = let_on(first);
  } else {
    held_run second = start_held(p, fbb, k, link_refusal);
    ran.first = let_on(first);
    ran.between = test_support::read_file(p.route_dir + "/HROUTE.SYS");
    ran.second = let_on(second);
  }
  return ran;
}

struct overlap_case {
  const char* name;
  bool sort;
  int link_refusal;
};

// By its name: printing the bytes would read the padding, which no one set.
void PrintTo(const overlap_case& c, std::ostream* os) {
  *os << c.name;
}

class UnlockedRuns : public testing::TestWithParam<overlap_case> {};

TEST_P(UnlockedRuns, TwoRunsAtOnceAtEveryStepLeaveTheRouteFileWhole) {
  const overlap_case& c = GetParam();
  const station s;
  const test_support::env_guard drive_c("VASKEL_DRIVE_C", s.root().c_str());
  const usr1_holds holding;
  const auto file_system = [&](platform::disk& d) { without_locks(d, c.link_refusal); };
  // Three runs and two merges; the finished files are the same with the lock or without.
  const route_promise p =
      in_process_promise(s, shuffled_route_file(61, 2500), c.sort, "", true,
                         [&](platform::disk& d) { test_support::refuse_links(d, c.link_refusal); });
  ASSERT_FALSE(HasFailure());
  const std::string& finished = c.sort ? p.sorted : p.cleaned;
  reset_station(p);
  platform::disk counted;
  file_system(counted);
  ASSERT_EQ(run_in_process(s.fbb_dir(), c.sort, counted).status, 0);
  int both_complete = 0, one_ended = 0;
  for (const meeting how : {meeting::second_whole, meeting::both_held})
    for (int64_t k = 0; k < counted.operations; ++k) {
      reset_station(p);
      const two_runs ran = overlapped(p, s.fbb_dir(), k, c.link_refusal, how);
      std::vector<std::string> broken;
      // The second run whole while the first is held always completes; otherwise either may end
      // at the other's change, and at least one completes.
      if (how == meeting::second_whole && ran.second != 0)
        broken.push_back("the second run ended with " + std::to_string(ran.second) + ": " +
                         ran.second_errors);
      for (const int status : {ran.first, ran.second})
        if (status != 0 && status != 1)
          broken.push_back("a run ended with " + std::to_string(status));
      if (ran.first != 0 && ran.second != 0) broken.push_back("neither run completed");
      if (ran.first == 0 && ran.second == 0) {
        ++both_complete;
      } else {
        ++one_ended;
      }
      if (how == meeting::both_held && ran.between != p.before && ran.between != finished)
        broken.push_back("HROUTE.SYS was partial while the second run was held");
      const std::string route = test_support::read_file(p.route_dir + "/HROUTE.SYS");
      if (route != finished) broken.push_back("HROUTE.SYS is not the finished file");
      const std::string backup = test_support::read_file(p.route_dir + "/HROUTE.OLD");
      if (backup != p.before && backup != finished)
        broken.push_back("HROUTE.OLD is neither the route file as it was nor the finished one");
      // Each run deletes what it made, and neither deleted or took the other's.
      for (const auto& entry : std::filesystem::directory_iterator(s.fbb_dir())) {
        const std::string name = entry.path().filename().string();
        if (name.find(".%") != std::string::npos || name.starts_with("%tmp"))
          broken.push_back("left: " + name);
      }
      EXPECT_TRUE(broken.empty()) << (how == meeting::both_held ? "both runs" : "the first run")
                                  << " held before operation " << k << " of " << counted.operations
                                  << ":" << listed(broken);
    }
  EXPECT_GT(both_complete, 0);
  std::printf(
      "[ unlocked ] %s: %lld overlaps, %d with both runs complete, %d with one ended at "
      "the other's change\n",
      c.name, static_cast<long long>(2 * counted.operations), both_complete, one_ended);
}

// Where the directory cannot be locked, what a run killed outright left there may be a live
// run's: it stays, and standard error names it.
TEST(UnlockedRuns, LeftoversAreNamedNotDeleted) {
  const station s;
  const test_support::env_guard drive_c("VASKEL_DRIVE_C", s.root().c_str());
  const std::string route = dos("X Q2DEF = Q2DEF.QA.QB\nX Q1ABC = Q1ABC.QA.QB\n");
  s.write("HROUTE.SYS", route);
  const std::string left[] = {"%tmp12", "HROUTE.OLD.%Ab3dE9", "HROUTE.SYS.%new"};
  for (const std::string& name : left) s.write(name, "left " + name + "\r\n");
  platform::disk d;
  d.sys.flock = platform::refused_flock<ENOLCK>;
  const run_result r = run_in_process(s.fbb_dir(), true, d);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.errors, "vaskel: " + s.fbb_dir() + ": " + std::strerror(ENOLCK) +
                          ", proseguo senza bloccare la directory\nvaskel: " + s.fbb_dir() +
                          ": forse lasciati da un vaskel interrotto, senza blocco non li "
                          "cancello: %tmp12 HROUTE.OLD.%Ab3dE9 HROUTE.SYS.%new; cancellali tu "
                          "quando nessun vaskel e' in corso\n");
  EXPECT_EQ(s.read("HROUTE.SYS"), dos("X Q1ABC = Q1ABC.QA.QB\nX Q2DEF = Q2DEF.QA.QB\n"));
  EXPECT_EQ(s.read("HROUTE.OLD"), route);
  for (const std::string& name : left) EXPECT_EQ(s.read(name), "left " + name + "\r\n");
  EXPECT_EQ(s.listing(),
            "%tmp12 HROUTE.OLD HROUTE.OLD.%Ab3dE9 HROUTE.SYS HROUTE.SYS.%new INIT.SRV VASKEL.RES");
}

INSTANTIATE_TEST_SUITE_P(
    Runs, UnlockedRuns,
    testing::Values(overlap_case{"Sorted", true, 0},
                    overlap_case{"SortedWithABackupCopy", true, EOPNOTSUPP},
                    overlap_case{"Unsorted", false, 0},
                    overlap_case{"UnsortedWithABackupCopy", false, EOPNOTSUPP}),
    [](const testing::TestParamInfo<overlap_case>& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
