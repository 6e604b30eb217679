// Walks of every disk operation of a sorted run in this process, other than the fault walk:
// a name planted, a run file swapped, or an interruption arriving just before each.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "console/texts.h"
#include "e2e/planted.h"
#include "e2e/promise.h"
#include "platform/disk.h"

namespace e2e {
namespace {

// Names planted during a run, in process: the fault seam raises SIGUSR1 just before a chosen
// disk operation, and the handler plants the name if nothing stands there at that moment.
char g_plant_path[4096];
char g_plant_target[4096];
planted g_plant_kind;

extern "C" void plant_now(int) {
  struct stat st;
  if (::lstat(g_plant_path, &st) == 0) return;
  switch (g_plant_kind) {
    case planted::link_outside:
      if (::symlink(g_plant_target, g_plant_path) != 0) return;
      break;
    case planted::fifo:
      ::mkfifo(g_plant_path, 0644);
      break;
    case planted::directory:
      ::mkdir(g_plant_path, 0755);
      break;
  }
}

// SIGUSR1, which the fault seam raises before a chosen disk operation, handled by `handler`
// for the guard's lifetime; the handler before it comes back however the test ends.
class usr1_handler {
 public:
  explicit usr1_handler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGUSR1, &action, &before_);
  }
  ~usr1_handler() { ::sigaction(SIGUSR1, &before_, nullptr); }
  usr1_handler(const usr1_handler&) = delete;
  usr1_handler& operator=(const usr1_handler&) = delete;

 private:
  struct sigaction before_ {};
};

TEST(LiveStation, NamesPlantedDuringTheRun) {
  const station s;
  const outside_file outside;
  const test_support::other_file_system_dir other(s.root());
  const test_support::env_guard drive_c("VASKEL_DRIVE_C", s.root().c_str());
  const test_support::env_guard drive_d("VASKEL_DRIVE_D", other.path().c_str());
  const usr1_handler planting(plant_now);
  std::snprintf(g_plant_target, sizeof g_plant_target, "%s", outside.path.c_str());
  // Two runs and a merge; with the current directory on another file system than the route
  // file, the sorted file is copied into a new file beside it.
  for (const bool across : {false, true}) {
    if (across && other.path().empty()) continue;
    const route_promise p =
        in_process_promise(s, shuffled_route_file(31, 1100), true, across ? other.path() : "");
    // The last name is the one earlier versions gave the report's new file, for the process
    // (here this one): planted during the run, it no longer stands in the run's way.
    const std::string names[] = {p.route_dir + "/HROUTE.OLD",
                                 p.route_dir + "/HROUTE.SYS.%new",
                                 s.path("%tmp0"),
                                 s.path("%tmp2"),
                                 s.path("VASKEL.RES"),
                                 s.path("VASKEL.RES.%" + std::to_string(::getpid()))};
    int failed_at_plant = 0, runs = 0;
    for (const std::string& name : names) {
      for (const planted kind : {planted::link_outside, planted::fifo, planted::directory}) {
        const auto plant_at = [&](platform::disk& d, int64_t k) {
          std::snprintf(g_plant_path, sizeof g_plant_path, "%s", name.c_str());
          g_plant_kind = kind;
          d.signal_at = k;
          d.signal_number = SIGUSR1;
        };
        walk_every_operation(p, s.fbb_dir(), plant_at, [&](const walked_run& run) {
          const run_result& r = run.result;
          ++runs;
          unplant(name);
          std::vector<std::string> broken = broken_promises(p, r);
          if (!outside.unchanged()) broken.push_back("the file outside the station changed");
          if (r.status != 0) ++failed_at_plant;
          EXPECT_TRUE(broken.empty()) << name << ", " << name_of(kind) << " planted before "
                                      << "operation " << run.operation << ":" << listed(broken);
        });
      }
    }
    std::printf("[ planted  ] %s: %d runs, %d ended at what was planted\n",
                across ? "across file systems" : "one file system", runs, failed_at_plant);
    reset_station(p);
  }
}

// Run files swapped during a sorted run, in process: just before a chosen disk operation
// the run file at a name, if it stands there, is moved out of the station and something else
// is put at its name, as the station's user can do in a current directory it may write. The
// run reads back, gives the route file's owner and mode to, and renames into place only the
// files it made itself; where one is gone from its name the run ends with the message of that
// step, the route file whole.
enum class swapped { link_outside, second_name_outside, fifo, moved_away };

char g_swap_path[4096];
char g_moved_path[4096];
swapped g_swap_kind;

extern "C" void swap_now(int) {
  struct stat st;
  if (::lstat(g_swap_path, &st) != 0 || !S_ISREG(st.st_mode)) return;
  if (::rename(g_swap_path, g_moved_path) != 0) return;
  switch (g_swap_kind) {
    case swapped::link_outside:
      if (::symlink(g_plant_target, g_swap_path) != 0) return;
      break;
    case swapped::second_name_outside:
      if (::link(g_plant_target, g_swap_path) != 0) return;
      break;
    case swapped::fifo:
      ::mkfifo(g_swap_path, 0644);
      break;
    case swapped::moved_away:
      break;
  }
}

TEST(LiveStation, RunFilesSwappedDuringTheRun) {
  const station s;
  const outside_file outside;
  const test_support::other_file_system_dir other(s.root());
  const test_support::env_guard drive_c("VASKEL_DRIVE_C", s.root().c_str());
  const test_support::env_guard drive_d("VASKEL_DRIVE_D", other.path().c_str());
  const usr1_handler swapping(swap_now);
  std::snprintf(g_plant_target, sizeof g_plant_target, "%s", outside.path.c_str());
  const std::string moved = s.root() + "/moved";
  std::snprintf(g_moved_path, sizeof g_moved_path, "%s", moved.c_str());
  // What stands at the name instead, and the system's answers a run that meets it may name.
  struct swap_case {
    const char* what;
    swapped kind;
    std::set<int> answers;
  };
  const swap_case cases[] = {
      {"a link to a file outside the station", swapped::link_outside, {ELOOP, ESTALE}},
      {"a second name of a file outside the station", swapped::second_name_outside, {ESTALE}},
      {"a FIFO", swapped::fifo, {EINVAL, ESTALE}},
      {"nothing: the run file moved away", swapped::moved_away, {ENOENT}},
  };
  const std::string here = std::filesystem::canonical(s.fbb_dir()).string();
  // Two runs and a merge into %tmp2, the result; with the current directory on another file
  // system than the route file, the result is copied from the file the run holds open.
  for (const bool across : {false, true}) {
    if (across && other.path().empty()) continue;
    const route_promise p =
        in_process_promise(s, shuffled_route_file(33, 1100), true, across ? other.path() : "");
    int swaps = 0, ended_at_swap = 0;
    for (const std::string name : {"%tmp0", "%tmp1", "%tmp2"}) {
      for (const swap_case& c : cases) {
        const auto swap_at = [&](platform::disk& d, int64_t k) {
          std::filesystem::remove(moved);
          std::snprintf(g_swap_path, sizeof g_swap_path, "%s", s.path(name).c_str());
          g_swap_kind = c.kind;
          d.signal_at = k;
          d.signal_number = SIGUSR1;
        };
        walk_every_operation(p, s.fbb_dir(), swap_at, [&](const walked_run& run) {
          const run_result& r = run.result;
          const bool swapped_now = test_support::file_exists(moved);
          std::vector<std::string> broken = broken_promises(p, r);
          if (!outside.unchanged()) broken.push_back("the file outside the station changed");
          if (swapped_now) ++swaps;
          if (r.status != 0) {
            ++ended_at_swap;
            if (!swapped_now) broken.push_back("ended with nothing swapped");
            bool named = false;
            for (const int answer : c.answers)
              named = named || r.errors == "vaskel: " + here + "/" + name + ": " +
                                               std::strerror(answer) + "\n";
            if (!named) broken.push_back("standard error: " + r.errors);
          }
          unplant(s.path(name));
          EXPECT_TRUE(broken.empty()) << name << " swapped for " << c.what << " before operation "
                                      << run.operation << ":" << listed(broken);
        });
      }
    }
    EXPECT_GT(ended_at_swap, 0);
    std::printf("[ swapped  ] %s: %d run files swapped, %d runs ended at the swap\n",
                across ? "across file systems" : "one file system", swaps, ended_at_swap);
    std::filesystem::remove(moved);
    reset_station(p);
  }
}

TEST(LiveStation, InterruptedAtEveryDiskOperationOfASortedRun) {
  const station s;
  const test_support::env_guard drive_c("VASKEL_DRIVE_C", s.root().c_str());
  // Twenty runs and nineteen merges.
  const route_promise p = in_process_promise(s, shuffled_route_file(41, 20000), true);
  const std::string interrupted(console::texts::interrupted);
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  int stopped_before = 0, stopped_cleaned = 0, stopped_sorted = 0;
  const auto interrupt_at = [&](platform::disk& d, int64_t k) {
    d.signal_at = k;
    d.signal_number = k < 0 ? 0 : signals[k % 3];
  };
  const int64_t operations =
      walk_every_operation(p, s.fbb_dir(), interrupt_at, [&](const walked_run& run) {
        const int64_t k = run.operation;
        const int sig = signals[k % 3];
        const int ended_by = run.signal;
        const run_result& r = run.result;
        std::vector<std::string> broken;
        if (ended_by != sig) broken.push_back("not ended by the signal");
        if (r.status != 128 + sig) broken.push_back("exit status " + std::to_string(r.status));
        if (!r.out.ends_with(interrupted)) {
          broken.push_back("no interrupted message at the end");
        } else if (!p.complete_out.starts_with(
                       r.out.substr(0, r.out.size() - interrupted.size()))) {
          broken.push_back("the console is not the beginning of a complete run's");
        }
        if (!r.errors.empty()) broken.push_back("standard error: " + r.errors);
        const std::string route = test_support::read_file(s.path("HROUTE.SYS"));
        const bool renamed = test_support::file_exists(s.path("HROUTE.OLD")) &&
                             test_support::read_file(s.path("HROUTE.OLD")) == p.before;
        if (route == p.before) {
          ++stopped_before;
        } else if (route == p.cleaned) {
          ++stopped_cleaned;
        } else if (route == p.sorted) {
          ++stopped_sorted;
        } else {
          broken.push_back("HROUTE.SYS is not whole");
        }
        if (route != p.before && !renamed) broken.push_back("HROUTE.OLD is not exact");
        if (!run_files(p.run_dir).empty()) broken.push_back("run files left");
        for (const auto& entry : std::filesystem::directory_iterator(s.fbb_dir())) {
          const std::string name = entry.path().filename().string();
          if (name.find(".%") != std::string::npos) broken.push_back("new file left: " + name);
        }
        if (test_support::file_exists(p.report_host) &&
            r.out.find("\nCreo il file di report") == std::string::npos)
          broken.push_back("a report before the report step");
        EXPECT_TRUE(broken.empty()) << strsignal(sig) << " before operation " << k << " of "
                                    << run.operations << " the run met:" << listed(broken);
      });
  EXPECT_GT(stopped_before, 0);
  // A sorted run changes HROUTE.SYS once: never to the cleaned, unsorted file.
  EXPECT_EQ(stopped_cleaned, 0);
  EXPECT_GT(stopped_sorted, 0);
  std::printf(
      "[ signals  ] %lld runs interrupted: %d left the route file as it was, %d cleaned, %d "
      "sorted\n",
      static_cast<long long>(operations), stopped_before, stopped_cleaned, stopped_sorted);
}

}  // namespace
}  // namespace e2e
