// A live station: another run at the same time, names planted where the run makes or reads
// its files, interruptions, and the station software appending to the route file while the
// run reads it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "console/texts.h"
#include "e2e/promise.h"
#include "platform/disk.h"

namespace e2e {
namespace {

// Every run of these tests ends within this bound, or is killed and fails.
constexpr long kBoundUs = 30'000'000;

std::string listed(const std::vector<std::string>& broken) {
  std::string text;
  for (const std::string& b : broken) text += "\n  " + b;
  return text;
}

TEST(LiveStation, ALockedDirectoryMakesTheRunChangeNothing) {
  const station s;
  const std::string input = dos("X Q1ABC = Q1ABC.QA.QB\nX Q2DEF = Q2DEF.QA.QB\n");
  const std::string old = dos("X Q1OLD = Q1OLD.QA.QB\n");
  const test_support::scratch_dir elsewhere;  // a current directory for the run files
  struct lock_case {
    const char* what;
    std::string locked;  // the directory another process holds
    std::string cwd;
    std::vector<std::string> args;
    std::string shown;  // the directory the message names
  };
  const std::string cwd_host = std::filesystem::canonical(elsewhere.path()).string();
  const lock_case cases[] = {
      {"the route file's directory", s.fbb_dir(), "", {}, "C:\\FBB\\"},
      {"the route file's directory, with /S", s.fbb_dir(), "", {"/S"}, "C:\\FBB\\"},
      {"the current directory, with /S", elsewhere.path(), elsewhere.path(), {"/S"}, cwd_host},
  };
  for (const lock_case& c : cases) {
    SCOPED_TRACE(c.what);
    s.write("HROUTE.SYS", input);
    s.write("HROUTE.OLD", old);
    const held_lock other_run(c.locked);
    run_options options;
    options.args = c.args;
    options.cwd = c.cwd;
    options.kill_after_us = kBoundUs;
    const run_result r = s.run(options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "\nStazione occupata: un altro vaskel lavora in " + c.shown + "\a\n");
    const std::string host = c.cwd.empty() ? s.fbb_dir() : cwd_host;
    EXPECT_EQ(r.errors, "vaskel: " + host + ": un altro vaskel tiene bloccata questa directory\n");
    EXPECT_EQ(s.read("HROUTE.SYS"), input);
    EXPECT_EQ(s.read("HROUTE.OLD"), old);
    EXPECT_EQ(s.listing(), "HROUTE.OLD HROUTE.SYS INIT.SRV");
    EXPECT_EQ(test_support::list_dir(elsewhere.path()), "");
  }
  // Without /S the current directory is not locked: a run whose run directory is busy goes on.
  const held_lock other_run(elsewhere.path());
  run_options options;
  options.cwd = elsewhere.path();
  options.kill_after_us = kBoundUs;
  EXPECT_EQ(s.run(options).status, 0);
}

TEST(LiveStation, TheRouteFilesDirectoryAsTheCurrentDirectoryUnderAnotherPathIsLockedOnce) {
  const station s;
  s.write("HROUTE.SYS", dos("X Q2DEF = Q2DEF.QA.QB\nX Q1ABC = Q1ABC.QA.QB\n"));
  const test_support::scratch_dir links;
  std::filesystem::create_directory_symlink(s.fbb_dir(), links / "station");
  run_options options;
  options.args = {"/S"};
  options.cwd = links / "station";
  options.kill_after_us = kBoundUs;
  const run_result r = s.run(options);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(s.read("HROUTE.SYS"), dos("X Q1ABC = Q1ABC.QA.QB\nX Q2DEF = Q2DEF.QA.QB\n"));
}

TEST(LiveStation, TwoRunsAtOnceAtManyOffsets) {
  const station s;
  const route_promise p = promise_for(s, shuffled_route_file(21, 120000), true);
  const std::string busy = "\nStazione occupata: un altro vaskel lavora in C:\\FBB\\\a\n";
  int overlapped = 0;
  int pairs = 0;
  long full_us = 0;
  const int kOffsets = 16;
  // The offsets span one complete run as last timed. On a loaded machine a run may take far
  // less than it did when timed, so that too few pairs meet: a fresh timing gives another
  // round of offsets, a few rounds at most.
  for (int round = 0; round < 3 && overlapped < kOffsets / 2; ++round) {
    full_us = timed_complete_run_us(s, p);
    ASSERT_GT(full_us, 0);
    for (int i = 0; i < kOffsets; ++i, ++pairs) {
      const long offset = full_us * i / (kOffsets - 2);  // the last two start after the first ends
      SCOPED_TRACE("second run " + std::to_string(offset) + " us after the first");
      reset_station(p);
      run_options first;
      first.args = {"/S"};
      first.kill_after_us = kBoundUs;
      run_options second = first;
      second.start_after_us = offset;
      second.argv0 = s.path("vaskel-second");  // a name of its own, should a checker link it
      run_result a, b;
      std::thread later([&] { b = s.run(second); });
      a = s.run(first);
      later.join();
      // One run found the lock and changed nothing; or they did not overlap at all.
      const bool a_busy = a.out == busy;
      const bool b_busy = b.out == busy;
      EXPECT_FALSE(a_busy && b_busy);
      for (const run_result* r : {&a, &b}) {
        if (r->out == busy) {
          EXPECT_EQ(r->status, 1);
          EXPECT_EQ(r->errors, "vaskel: " + s.fbb_dir() +
                                   ": un altro vaskel tiene bloccata questa directory\n");
        } else {
          EXPECT_EQ(r->status, 0) << r->out.substr(r->out.size() > 200 ? r->out.size() - 200 : 0);
          EXPECT_EQ(r->errors, "");
        }
      }
      // The run that worked on the route file as it was shows a complete run's console.
      EXPECT_EQ(a_busy ? b.out : a.out, p.complete_out);
      const std::string route = s.read("HROUTE.SYS");
      const std::string backup = s.read("HROUTE.OLD");
      EXPECT_EQ(route, p.sorted);
      if (a_busy || b_busy) {
        ++overlapped;
        // The route file as it was is kept whole.
        EXPECT_EQ(backup, p.before);
      } else {
        // One after the other: the second kept the first's result.
        EXPECT_EQ(backup, p.sorted);
      }
      EXPECT_TRUE(run_files(p.run_dir).empty());
    }
  }
  EXPECT_GE(overlapped, kOffsets / 2);
  std::printf("[ two runs ] %d of %d pairs overlapped, in a %ld us run\n", overlapped, pairs,
              full_us);
}

// --- Names planted where the run makes or reads its files.

enum class planted { link_outside, fifo, directory };

const char* name_of(planted kind) {
  switch (kind) {
    case planted::link_outside:
      return "a link to a file outside the station";
    case planted::fifo:
      return "a FIFO";
    case planted::directory:
      return "a directory";
  }
  return "";
}

void plant(planted kind, const std::string& path, const std::string& outside) {
  switch (kind) {
    case planted::link_outside:
      ASSERT_EQ(::symlink(outside.c_str(), path.c_str()), 0) << path;
      break;
    case planted::fifo:
      ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
      break;
    case planted::directory:
      ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path;
      break;
  }
}

// A file outside the station that no run may change: its bytes, mode and owner.
struct outside_file {
  test_support::scratch_dir dir;
  std::string path = dir / "precious";
  std::string bytes = "X Q7OUT = Q7OUT.QA.QB\r\n";
  outside_file() {
    test_support::write_file(path, bytes);
    ::chmod(path.c_str(), 0640);
  }
  testing::AssertionResult unchanged() const {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return testing::AssertionFailure() << "gone";
    if ((st.st_mode & 07777) != 0640 || st.st_uid != ::geteuid())
      return testing::AssertionFailure() << "mode or owner changed";
    if (test_support::read_file(path) != bytes) return testing::AssertionFailure() << "changed";
    return testing::AssertionSuccess();
  }
};

TEST(LiveStation, NamesPlantedBeforeTheRun) {
  // What stands at a name before the run, and how the run ends: the files it makes are made
  // new (a link or FIFO in the way is deleted, never followed or opened), the files it reads
  // must be regular ones once opened (a link to one is followed), and a directory in the way
  // is a failure of that step.
  const std::string input = dos("X Q2DEF = Q2DEF.QA.QB\nX Q1ABC = Q1ABC.QA.QB\n# nota\n");
  const std::string cleaned = dos("X Q2DEF = Q2DEF.QA.QB\nX Q1ABC = Q1ABC.QA.QB\n");
  const std::string sorted = dos("X Q1ABC = Q1ABC.QA.QB\nX Q2DEF = Q2DEF.QA.QB\n");
  const std::string old = dos("X Q1OLD = Q1OLD.QA.QB\n");
  const std::string write_failed(console::texts::write_failed);
  struct plant_case {
    const char* name;
    planted kind;
    int status;
    std::string ends_with;  // the end of the console text
    std::string route_after;
  };
  const std::string done = "\n\nTerminato..";
  const std::string unreadable_route = "\nNon riesco a leggere C:\\FBB\\HROUTE.SYS";
  const std::vector<plant_case> cases = {
      {"HROUTE.SYS", planted::fifo, 1, unreadable_route, ""},
      {"HROUTE.SYS", planted::directory, 1, unreadable_route, ""},
      {"HROUTE.OLD", planted::link_outside, 0, done, sorted},
      {"HROUTE.OLD", planted::fifo, 0, done, sorted},
      {"HROUTE.OLD", planted::directory, 1,
       "\nNon riesco a rinominare C:\\FBB\\HROUTE.SYS in C:\\FBB\\HROUTE.OLD\a", input},
      {"HROUTE.SYS.%new", planted::link_outside, 0, done, sorted},
      {"HROUTE.SYS.%new", planted::fifo, 0, done, sorted},
      {"HROUTE.SYS.%new", planted::directory, 1, write_failed, input},
      {"HROUTE.OLD.%new", planted::link_outside, 0, done, sorted},
      {"HROUTE.OLD.%new", planted::fifo, 0, done, sorted},
      {"%tmp0", planted::link_outside, 0, done, sorted},
      {"%tmp0", planted::fifo, 0, done, sorted},
      {"%tmp0", planted::directory, 1, "Errore: Nella scrittura del file temporaneo\n", cleaned},
      {"VASKEL.RES", planted::link_outside, 0, done, sorted},
      {"VASKEL.RES", planted::fifo, 0, done, sorted},
      {"VASKEL.RES", planted::directory, 1, "\nNon riesco ad aprire C:\\FBB\\VASKEL.RES", sorted},
  };
  const outside_file outside;
  for (const plant_case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + name_of(c.kind));
    const station s;
    s.write("HROUTE.SYS", input);
    s.write("HROUTE.OLD", old);
    if (std::string(c.name) == "HROUTE.SYS" || std::string(c.name) == "HROUTE.OLD")
      std::filesystem::remove(s.path(c.name));
    plant(c.kind, s.path(c.name), outside.path);
    run_options options;
    options.args = {"/S"};
    options.kill_after_us = kBoundUs;
    const run_result r = s.run(options);
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_TRUE(r.out.ends_with(c.ends_with)) << testing::PrintToString(r.out);
    EXPECT_TRUE(outside.unchanged());
    if (c.status == 0) {
      EXPECT_EQ(r.errors, "");
      EXPECT_EQ(s.read("HROUTE.OLD"), input);
      EXPECT_EQ(s.listing(), "HROUTE.OLD HROUTE.SYS INIT.SRV VASKEL.RES");
    } else {
      EXPECT_EQ(r.errors.find('\n'), r.errors.size() - 1) << r.errors;
      EXPECT_TRUE(
          r.errors.starts_with("vaskel: " + s.fbb_dir() + "/" + c.name + ": ") ||
          r.errors.starts_with("vaskel: " + std::filesystem::canonical(s.fbb_dir()).string() + "/" +
                               c.name + ": "))
          << r.errors;
    }
    if (!c.route_after.empty()) {
      EXPECT_EQ(s.read("HROUTE.SYS"), c.route_after);
    }
  }
}

TEST(LiveStation, ReadNamesThatAreNoRegularFile) {
  // INIT.SRV and HROUTE.SYS that are a FIFO, a link to a device, a directory: the run ends at
  // once with the message of a failed read. A link to a regular file is read as the file.
  const outside_file outside;
  struct read_case {
    const char* name;
    std::string target;  // a link to this, or, when empty, a FIFO
    std::string out;
  };
  const std::string route_message = "\nNon riesco a leggere C:\\FBB\\HROUTE.SYS";
  const read_case cases[] = {
      {"HROUTE.SYS", "", route_message},
      {"HROUTE.SYS", "/dev/zero", route_message},
      {"HROUTE.SYS", "/tmp", route_message},
      {"INIT.SRV", "", "Spiacente non riesco ad aprire "},
      {"INIT.SRV", "/dev/zero", "Spiacente non riesco ad aprire "},
  };
  for (const read_case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " -> " + (c.target.empty() ? "FIFO" : c.target));
    const station s;
    s.write("HROUTE.SYS", dos("X Q1ABC = Q1ABC.QA.QB\n"));
    std::filesystem::remove(s.path(c.name));
    if (c.target.empty()) {
      ASSERT_EQ(::mkfifo(s.path(c.name).c_str(), 0644), 0);
    } else {
      std::filesystem::create_symlink(c.target, s.path(c.name));
    }
    run_options options;
    options.kill_after_us = kBoundUs;
    const run_result r = s.run(options);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.starts_with(c.out)) << testing::PrintToString(r.out);
    // A link at HROUTE.SYS is followed to the file it names, which is the one refused.
    const bool followed = std::string(c.name) == "HROUTE.SYS" && !c.target.empty();
    EXPECT_TRUE(r.errors.starts_with("vaskel: " + (followed ? c.target : s.path(c.name)) + ": "))
        << r.errors;
  }
  // A link at HROUTE.SYS to a regular file is followed: see ALinkAtTheRouteFileIsFollowed.
}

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

// Removes what was planted at `path` (a link, a FIFO or a directory), if it is still there.
void unplant(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    std::filesystem::remove_all(path);
  } else if (S_ISLNK(st.st_mode) || S_ISFIFO(st.st_mode)) {
    ::unlink(path.c_str());
  }
}

// The station of an in-process walk: its promise from two complete in-process runs.
route_promise in_process_promise(const station& s, const std::string& route, bool sort,
                                 const std::string& route_dir) {
  route_promise p;
  p.sort = sort;
  p.run_dir = s.fbb_dir();
  p.route_dir = route_dir;
  p.report_host = s.path("VASKEL.RES");
  p.init_shown = s.fbb_dir() + "/INIT.SRV";
  p.route_shown = route_dir == s.fbb_dir() ? "C:\\FBB\\HROUTE.SYS" : "D:\\ROUTE\\HROUTE.SYS";
  p.backup_shown = route_dir == s.fbb_dir() ? "C:\\FBB\\HROUTE.OLD" : "D:\\ROUTE\\HROUTE.OLD";
  p.report_shown = "C:\\FBB\\VASKEL.RES";
  p.before = route;
  p.old_before = "X Q1OLD = Q1OLD.QA.QB\r\n";
  reset_station(p);
  platform::disk unsorted;
  EXPECT_EQ(run_in_process(s.fbb_dir(), false, unsorted).status, 0);
  p.cleaned = test_support::read_file(route_dir + "/HROUTE.SYS");
  reset_station(p);
  platform::disk complete;
  const run_result r = run_in_process(s.fbb_dir(), sort, complete);
  EXPECT_EQ(r.status, 0);
  p.sorted = test_support::read_file(route_dir + "/HROUTE.SYS");
  p.complete_out = r.out;
  p.complete_report = test_support::read_file(p.report_host);
  return p;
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

int64_t operations_of_a_complete_run(const route_promise& p, const station& s) {
  reset_station(p);
  platform::disk d;
  run_in_process(s.fbb_dir(), p.sort, d);
  return d.operations;
}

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
    std::string route_dir = s.fbb_dir();
    if (across) {
      route_dir = other.path() + "/ROUTE";
      std::filesystem::create_directory(route_dir);
      s.write("INIT.SRV", dos(init_srv("D:\\ROUTE\\", "C:\\FBB\\")));
    }
    const route_promise p = in_process_promise(s, shuffled_route_file(31, 1100), true, route_dir);
    const int64_t operations = operations_of_a_complete_run(p, s);
    // The last name is the one earlier versions gave the report's new file, for the process
    // (here this one): planted during the run, it no longer stands in the run's way.
    const std::string names[] = {
        route_dir + "/HROUTE.OLD", route_dir + "/HROUTE.SYS.%new",
        s.path("%tmp0"),           s.path("%tmp2"),
        s.path("VASKEL.RES"),      s.path("VASKEL.RES.%" + std::to_string(::getpid()))};
    int failed_at_plant = 0, runs = 0;
    for (const std::string& name : names) {
      for (const planted kind : {planted::link_outside, planted::fifo, planted::directory}) {
        for (int64_t k = 0; k < operations; ++k) {
          reset_station(p);
          std::snprintf(g_plant_path, sizeof g_plant_path, "%s", name.c_str());
          g_plant_kind = kind;
          platform::disk d;
          d.signal_at = k;
          d.signal_number = SIGUSR1;
          const run_result r = run_in_process(s.fbb_dir(), true, d);
          ++runs;
          unplant(name);
          std::vector<std::string> broken = broken_promises(p, r);
          if (!outside.unchanged()) broken.push_back("the file outside the station changed");
          if (r.status != 0) ++failed_at_plant;
          EXPECT_TRUE(broken.empty()) << name << ", " << name_of(kind) << " planted before "
                                      << "operation " << k << ":" << listed(broken);
        }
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
    std::string route_dir = s.fbb_dir();
    if (across) {
      route_dir = other.path() + "/ROUTE";
      std::filesystem::create_directory(route_dir);
      s.write("INIT.SRV", dos(init_srv("D:\\ROUTE\\", "C:\\FBB\\")));
    }
    const route_promise p = in_process_promise(s, shuffled_route_file(33, 1100), true, route_dir);
    const int64_t operations = operations_of_a_complete_run(p, s);
    int swaps = 0, ended_at_swap = 0;
    for (const std::string name : {"%tmp0", "%tmp1", "%tmp2"}) {
      for (const swap_case& c : cases) {
        for (int64_t k = 0; k < operations; ++k) {
          reset_station(p);
          std::filesystem::remove(moved);
          std::snprintf(g_swap_path, sizeof g_swap_path, "%s", s.path(name).c_str());
          g_swap_kind = c.kind;
          platform::disk d;
          d.signal_at = k;
          d.signal_number = SIGUSR1;
          const run_result r = run_in_process(s.fbb_dir(), true, d);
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
                                      << k << ":" << listed(broken);
        }
      }
    }
    EXPECT_GT(ended_at_swap, 0);
    std::printf("[ swapped  ] %s: %d run files swapped, %d runs ended at the swap\n",
                across ? "across file systems" : "one file system", swaps, ended_at_swap);
    std::filesystem::remove(moved);
    reset_station(p);
  }
}

// --- Run files a run killed outright left in the current directory.

// What stands at a name, as a test compares it: its kind, and a file's bytes or a link's
// target.
std::string what_stands(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return "nothing";
  if (S_ISLNK(st.st_mode)) return "link to " + std::filesystem::read_symlink(path).string();
  if (S_ISDIR(st.st_mode)) return "directory of " + test_support::list_dir(path);
  if (S_ISFIFO(st.st_mode)) return "FIFO";
  return "file " + test_support::read_file(path);
}

TEST(LiveStation, LeftoverRunFilesGoBeforeASortedRunAndOnlyThen) {
  const outside_file outside;
  // Before the run, in the current directory: a sorting run deletes each name of a run file
  // ("%tmp" and digits only) that is a regular file or a symbolic link (the link itself,
  // never what it names); a directory, a FIFO and every other name stay as they were.
  struct leftover {
    const char* name;
    std::string stands;  // "file ...", "link to ...", "directory", "FIFO"
    bool goes;
  };
  const std::string precious_link = "link to " + outside.path;
  const std::vector<leftover> leftovers = {
      {"%tmp0", "file X Q5OLD = Q5OLD.QA.QB\r\n", true},  // a name the run makes again
      {"%tmp3", "file X Q6OLD = Q6OLD.QA.QB\r\n", true},
      {"%tmp221", "file ", true},
      {"%tmp007", "file 7\r\n", true},
      {"%tmp5", precious_link, true},
      {"%tmp6", "link to nowhere", true},
      {"%tmp9", "link to /tmp", true},
      {"%tmp4", "directory", false},
      {"%tmp8", "FIFO", false},
      {"%tmp", "file bare\r\n", false},
      {"%tmpx", "file x\r\n", false},
      {"%tmp1a", "file 1a\r\n", false},
      {"%tmp-1", "file -1\r\n", false},
      {"%TMP2", "file upper\r\n", false},
      {"x%tmp2", "file x2\r\n", false},
      {"%tmp2.SYS", "file dot\r\n", false},
  };
  const auto plant_leftovers = [&](const std::string& dir) {
    for (const leftover& l : leftovers) {
      const std::string path = dir + "/" + l.name;
      if (l.stands.starts_with("file ")) {
        test_support::write_file(path, l.stands.substr(5));
      } else if (l.stands.starts_with("link to ")) {
        std::filesystem::create_symlink(l.stands.substr(8), path);
      } else if (l.stands == "directory") {
        std::filesystem::create_directory(path);
        test_support::write_file(path + "/%tmp1", "inside\r\n");
      } else {
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
      }
    }
  };
  const auto expected = [](const leftover& l, bool cleared) {
    if (cleared && l.goes) return std::string("nothing");
    if (l.stands == "directory") return std::string("directory of %tmp1");
    return l.stands;
  };

  const std::string input = dos("X Q2DEF = Q2DEF.QA.QB\nX Q1ABC = Q1ABC.QA.QB\n# nota\n");
  const std::string cleaned = dos("X Q2DEF = Q2DEF.QA.QB\nX Q1ABC = Q1ABC.QA.QB\n");
  const std::string sorted = dos("X Q1ABC = Q1ABC.QA.QB\nX Q2DEF = Q2DEF.QA.QB\n");
  const std::string sorted_out = run_header(true) + pass_progress("kkx") + rename_and_write(2) +
                                 "\nOrdinamento record    ok\nScrivo C:\\FBB\\HROUTE.SYS  ok" +
                                 report_and_end();
  std::string counts = progress(3, 1, 0);
  counts.back() = '\n';
  const std::string dry_out = run_header(true) + "3\tcommento\t# nota\n" + counts +
                              "Prova a vuoto: nessun file e' stato modificato.\n";
  struct run_case {
    const char* what;
    std::vector<std::string> args;
    bool elsewhere;  // the current directory is not the station's
    bool cleared;
    std::string out;
    std::string route_after;  // the route file as it was: a dry run
  };
  const run_case cases[] = {
      {"/S in the station directory", {"/S"}, false, true, sorted_out, sorted},
      {"/S in another current directory", {"/S"}, true, true, sorted_out, sorted},
      {"without /S", {}, false, false, complete_run("kkx"), cleaned},
      {"without /S in another current directory", {}, true, false, complete_run("kkx"), cleaned},
      {"a dry run with /S", {"-n", "/S"}, false, false, dry_out, input},
  };
  for (const run_case& c : cases) {
    SCOPED_TRACE(c.what);
    const station s;
    const test_support::scratch_dir elsewhere;
    const std::string cwd = c.elsewhere ? elsewhere.path() : s.fbb_dir();
    s.write("HROUTE.SYS", input);
    plant_leftovers(cwd);
    // Names of run files in the station directory, when it is not the current one, stay.
    if (c.elsewhere) s.write("%tmp3", "station\r\n");
    run_options options;
    options.args = c.args;
    options.cwd = cwd;
    options.kill_after_us = kBoundUs;
    const run_result r = s.run(options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(s.read("HROUTE.SYS"), c.route_after);
    if (c.route_after == input) {
      EXPECT_FALSE(test_support::file_exists(s.path("HROUTE.OLD")));
      EXPECT_FALSE(test_support::file_exists(s.path("VASKEL.RES")));
    } else {
      EXPECT_EQ(s.read("HROUTE.OLD"), input);
      EXPECT_TRUE(is_report(s.read("VASKEL.RES"), {3, 1, 0}, r));
    }
    for (const leftover& l : leftovers)
      EXPECT_EQ(what_stands(cwd + "/" + l.name), expected(l, c.cleared)) << l.name;
    EXPECT_TRUE(outside.unchanged());
    if (c.elsewhere) {
      EXPECT_EQ(s.read("%tmp3"), "station\r\n");
      EXPECT_EQ(s.listing(), "%tmp3 HROUTE.OLD HROUTE.SYS INIT.SRV VASKEL.RES");
    }
  }

  // A current directory that cannot be locked (its file system refuses the lock) may be
  // another run's: its leftovers stay.
  const station s;
  const test_support::env_guard drive_c("VASKEL_DRIVE_C", s.root().c_str());
  int refused = 0;
  for (int64_t k = 0; k < 12; ++k) {
    for (const auto& entry : std::filesystem::directory_iterator(s.fbb_dir()))
      if (entry.path().filename() != "INIT.SRV") std::filesystem::remove_all(entry.path());
    s.write("HROUTE.SYS", input);
    plant_leftovers(s.fbb_dir());
    platform::disk d;
    d.fail_at = k;
    d.fail_error = ENOLCK;
    const run_result r = run_in_process(s.fbb_dir(), true, d);
    if (r.errors != "vaskel: " + s.fbb_dir() + ": " + std::strerror(ENOLCK) +
                        ", proseguo senza bloccare la directory\n")
      continue;
    ++refused;
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, sorted_out);
    EXPECT_EQ(s.read("HROUTE.SYS"), sorted);
    for (const leftover& l : leftovers) {
      // The run's own %tmp0 replaced the leftover at its name, as before.
      if (std::string(l.name) == "%tmp0") continue;
      EXPECT_EQ(what_stands(s.path(l.name)), expected(l, false)) << l.name;
    }
  }
  EXPECT_EQ(refused, 1);
  EXPECT_TRUE(outside.unchanged());
}

// --- Interruptions.

TEST(LiveStation, InterruptedAtEveryDiskOperationOfASortedRun) {
  const station s;
  const test_support::env_guard drive_c("VASKEL_DRIVE_C", s.root().c_str());
  // Twenty runs and nineteen merges.
  const route_promise p = in_process_promise(s, shuffled_route_file(41, 20000), true, s.fbb_dir());
  const int64_t operations = operations_of_a_complete_run(p, s);
  const std::string interrupted(console::texts::interrupted);
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  int stopped_before = 0, stopped_cleaned = 0, stopped_sorted = 0;
  for (int64_t k = 0; k < operations; ++k) {
    const int sig = signals[k % 3];
    reset_station(p);
    platform::disk d;
    d.signal_at = k;
    d.signal_number = sig;
    int ended_by = 0;
    const run_result r = run_in_process(s.fbb_dir(), true, d, &ended_by);
    std::vector<std::string> broken;
    if (ended_by != sig) broken.push_back("not ended by the signal");
    if (r.status != 128 + sig) broken.push_back("exit status " + std::to_string(r.status));
    if (!r.out.ends_with(interrupted)) {
      broken.push_back("no interrupted message at the end");
    } else if (!p.complete_out.starts_with(r.out.substr(0, r.out.size() - interrupted.size()))) {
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
                                << operations << ":" << listed(broken);
  }
  EXPECT_GT(stopped_before, 0);
  EXPECT_GT(stopped_cleaned, 0);
  EXPECT_GT(stopped_sorted, 0);
  std::printf(
      "[ signals  ] %lld runs interrupted: %d left the route file as it was, %d cleaned, %d "
      "sorted\n",
      static_cast<long long>(operations), stopped_before, stopped_cleaned, stopped_sorted);
}

TEST(LiveStation, SignalsFromOutsideEndTheProcessByTheSignal) {
  const station s;
  const route_promise p = promise_for(s, shuffled_route_file(51, 120000), true);
  const long full_us = timed_complete_run_us(s, p);
  ASSERT_GT(full_us, 0);
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  int interrupted = 0;
  for (int i = 0; i < 12; ++i) {
    const int sig = signals[i % 3];
    reset_station(p);
    run_options options;
    options.args = {"/S"};
    options.kill_signal = sig;
    options.kill_after_us = full_us * i / 10;
    const run_result r = s.run(options);
    SCOPED_TRACE(std::string(strsignal(sig)) + " after " + std::to_string(options.kill_after_us) +
                 " us");
    if (r.status == 0 || r.out == p.complete_out) {
      // Ended before the signal came, or it came as the process was ending.
      EXPECT_EQ(r.out, p.complete_out);
      continue;
    }
    ++interrupted;
    EXPECT_EQ(r.status, 128 + sig);
    EXPECT_TRUE(r.out.empty() || r.out.ends_with(console::texts::interrupted))
        << r.out.substr(r.out.size() > 100 ? r.out.size() - 100 : 0);
    const std::string route = s.read("HROUTE.SYS");
    EXPECT_TRUE(route == p.before || route == p.cleaned || route == p.sorted);
    if (route != p.before) {
      EXPECT_EQ(s.read("HROUTE.OLD"), p.before);
    }
    EXPECT_TRUE(run_files(p.run_dir).empty());
  }
  EXPECT_GT(interrupted, 0);
  // A signal ignored when the program starts, as under nohup, stays ignored.
  reset_station(p);
  run_options options;
  options.args = {"/S"};
  options.ignored_signals = {SIGHUP};
  options.kill_signal = SIGHUP;
  options.kill_after_us = full_us / 2;
  const run_result r = s.run(options);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, p.complete_out);
}

// --- The station software appending to the route file while the run reads it.

TEST(LiveStation, AnAppendingWriterLosesNoLine) {
  const station s;
  const std::string input = shuffled_route_file(61, 120000);
  int changed = 0, complete = 0;
  for (const bool sort : {false, true}) {
    for (int trial = 0; trial < 6; ++trial) {
      SCOPED_TRACE(std::string(sort ? "/S" : "no switch") + ", trial " + std::to_string(trial));
      for (const auto& entry : std::filesystem::directory_iterator(s.fbb_dir()))
        if (entry.path().filename() != "INIT.SRV") std::filesystem::remove_all(entry.path());
      s.write("HROUTE.SYS", input);
      // The writer opens the route file by its name for every line, as station software does,
      // and appends a new call sign every little while, starting at a different moment.
      std::atomic<bool> stop = false;
      std::vector<std::string> appended;
      std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * trial));
        for (int n = 0; n < 400 && !stop; ++n) {
          const std::string call = "Q" + std::to_string(n % 10) + callsign(900000 + n).substr(2);
          const std::string line = "X " + call + " = " + call + ".QZ.QZ\r\n";
          const int fd = ::open(s.path("HROUTE.SYS").c_str(), O_WRONLY | O_APPEND);
          if (fd < 0) continue;
          if (::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()))
            appended.push_back(call);
          ::close(fd);
          std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
      });
      run_options options;
      if (sort) options.args = {"/S"};
      options.kill_after_us = kBoundUs;
      const run_result r = s.run(options);
      stop = true;
      writer.join();
      const std::string route = s.read("HROUTE.SYS");
      if (r.status == 0) {
        ++complete;
      } else {
        ++changed;
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(
            r.out.ends_with("\nC:\\FBB\\HROUTE.SYS e' cambiato durante l'esecuzione: lo "
                            "lascio com'e'\a\n"))
            << r.out.substr(r.out.size() > 200 ? r.out.size() - 200 : 0);
        EXPECT_EQ(r.errors, "vaskel: " + s.path("HROUTE.SYS") +
                                ": il programma della stazione ci ha scritto durante "
                                "l'esecuzione; ripeti vaskel a BBS ferma\n");
      }
      // Every line appended is in the route file, read or still there as appended.
      int lost = 0;
      for (const std::string& call : appended)
        if (route.find("X " + call + " = ") == std::string::npos) ++lost;
      EXPECT_EQ(lost, 0) << "of " << appended.size() << " appended lines";
      EXPECT_TRUE(run_files(s.fbb_dir()).empty());
    }
  }
  std::printf("[ appended ] %d runs stopped as the route file changed, %d ended complete\n",
              changed, complete);
  EXPECT_GT(changed, 0);
}

TEST(LiveStation, AFileSystemThatCannotLockIsUsedWithoutTheLock) {
  // The lock refused with ENOLCK or EOPNOTSUPP, as by a file system without locks: the run
  // goes on, and standard error says so, naming the directory. Any other refusal but a lock
  // held elsewhere is taken the same way.
  const station s;
  const test_support::env_guard drive_c("VASKEL_DRIVE_C", s.root().c_str());
  const route_promise p = in_process_promise(s, shuffled_route_file(71, 50), true, s.fbb_dir());
  for (const int refusal : {ENOLCK, EOPNOTSUPP}) {
    int refused = 0;
    for (int64_t k = 0; k < 12; ++k) {
      reset_station(p);
      platform::disk d;
      d.fail_at = k;
      d.fail_error = refusal;
      const run_result r = run_in_process(s.fbb_dir(), true, d);
      const std::string said = "vaskel: " + s.fbb_dir() + ": " + std::strerror(refusal) +
                               ", proseguo senza bloccare la directory\n";
      if (r.errors != said) continue;
      ++refused;
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, p.complete_out);
      EXPECT_EQ(test_support::read_file(s.path("HROUTE.SYS")), p.sorted);
    }
    EXPECT_EQ(refused, 1) << std::strerror(refusal);
  }
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// The inode of the file at `path`, or 0.
ino_t inode_of(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(LiveStation, ALineAppendedAsTheReadEndsIsNeverLost) {
  // The station software appends a line at the very moment a read of HROUTE.SYS gives its
  // end, before the run can do anything else: in the route pass (after a Ctrl-Z too, where
  // the rest of the file is read on) or in the sort's read of the new file. The line is
  // never lost: the run ends with the changed-file message, HROUTE.SYS as the station
  // software left it, and HROUTE.OLD the route file as the run found it (a second name of
  // HROUTE.SYS, with the line, when the route pass saw the change).
  const station s;
  const test_support::env_guard drive_c("VASKEL_DRIVE_C", s.root().c_str());
  const std::string plain = dos("X Q2DEF = Q2DEF.QA.QB\n# nota\nX Q1ABC = Q1ABC.QA.QB\n");
  const std::string with_ctrl_z = plain + "\x1a" + "X Q3GHI = Q3GHI.QA.QB\r\n";
  const std::string appended = "X Q4JKL = Q4JKL.QA.QB\r\n";
  struct append_case {
    const char* what;
    std::string route;
    bool sort;
    int at_end;  // the end of which read of HROUTE.SYS (from 1) the line comes at
  };
  const append_case cases[] = {
      {"the route pass", plain, false, 1},
      {"the route pass, with /S", plain, true, 1},
      {"the route pass, after a Ctrl-Z", with_ctrl_z, false, 1},
      {"the sort's read", plain, true, 2},
  };
  for (const append_case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : std::filesystem::directory_iterator(s.fbb_dir()))
      if (entry.path().filename() != "INIT.SRV") std::filesystem::remove_all(entry.path());
    // The cleaned file of a run without /S, and the console of a complete run.
    std::string cleaned;
    run_result complete;
    for (const bool sort : {false, c.sort}) {
      s.write("HROUTE.SYS", c.route);
      platform::disk clean;
      complete = run_in_process(s.fbb_dir(), sort, clean);
      ASSERT_EQ(complete.status, 0);
      if (!sort) cleaned = s.read("HROUTE.SYS");
      std::filesystem::remove(s.path("HROUTE.OLD"));
      std::filesystem::remove(s.path("VASKEL.RES"));
    }
    s.write("HROUTE.SYS", c.route);

    platform::disk d;
    int ends = 0;
    d.at_end_of_data = [&](int fd) {
      struct stat st;
      if (::fstat(fd, &st) != 0 || st.st_ino != inode_of(s.path("HROUTE.SYS"))) return;
      if (++ends != c.at_end) return;
      const int append = ::open(s.path("HROUTE.SYS").c_str(), O_WRONLY | O_APPEND);
      ASSERT_EQ(::write(append, appended.data(), appended.size()),
                static_cast<ssize_t>(appended.size()));
      ::close(append);
    };
    const run_result r = run_in_process(s.fbb_dir(), c.sort, d);
    EXPECT_EQ(ends, c.at_end);
    const bool in_sort = c.at_end == 2;
    // The console of a complete run up to the check, then the message.
    // (before the record writer's "  ok.", or the sort's "  ok"), then the message.
    const size_t check = in_sort ? complete.out.find("  ok\nCreo il file di report")
                                 : complete.out.find(" in C:\\FBB\\HROUTE.SYS  ok.") +
                                       std::strlen(" in C:\\FBB\\HROUTE.SYS");
    ASSERT_LT(check, complete.out.size());
    EXPECT_EQ(r.out,
              complete.out.substr(0, check) + console::texts::route_changed("C:\\FBB\\HROUTE.SYS"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors, "vaskel: " + s.path("HROUTE.SYS") +
                            ": il programma della stazione ci ha scritto durante l'esecuzione; "
                            "ripeti vaskel a BBS ferma\n");
    EXPECT_EQ(s.read("HROUTE.SYS"), (in_sort ? cleaned : c.route) + appended);
    EXPECT_EQ(s.read("HROUTE.OLD"), in_sort ? c.route : c.route + appended);
    EXPECT_EQ(s.listing(), "HROUTE.OLD HROUTE.SYS INIT.SRV");
  }
}

TEST(LiveStation, WithoutHardLinksTheBackupIsACopyAndTheRouteFileStays) {
  // link(2) refused as under fs.protected_hardlinks (EPERM) or on vfat and exFAT
  // (EOPNOTSUPP), and renames that must not replace refused as on exFAT through FUSE: the
  // run is the same on the console and on disk, but HROUTE.OLD is a file of its own, with
  // the route file's mode and owner; HROUTE.SYS never leaves its name, so a failure after the
  // backup (the new file's write refused) leaves it as it was.
  const station s;
  const test_support::env_guard drive_c("VASKEL_DRIVE_C", s.root().c_str());
  const std::string before = shuffled_route_file(81, 3000);
  const bool root = ::geteuid() == 0;
  const auto reset = [&] {
    for (const auto& entry : std::filesystem::directory_iterator(s.fbb_dir()))
      if (entry.path().filename() != "INIT.SRV") std::filesystem::remove_all(entry.path());
    s.write("HROUTE.SYS", before);
    s.write("HROUTE.OLD", "X Q1OLD = Q1OLD.QA.QB\r\n");
    ASSERT_EQ(::chmod(s.path("HROUTE.SYS").c_str(), 0640), 0);
    if (root) {
      ASSERT_EQ(::chown(s.path("HROUTE.SYS").c_str(), 1234, 2345), 0);
    }
  };
  struct copy_case {
    const char* what;
    int link_refusal;
    bool no_replace_refused;
    bool sort;
  };
  const copy_case cases[] = {
      {"link refused (EPERM)", EPERM, false, true},
      {"no hard links (EOPNOTSUPP)", EOPNOTSUPP, false, false},
      {"no hard links, no rename that must not replace", EOPNOTSUPP, true, true},
  };
  for (const copy_case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    platform::disk linked;
    const run_result reference = run_in_process(s.fbb_dir(), c.sort, linked);
    ASSERT_EQ(reference.status, 0);
    const std::string finished = s.read("HROUTE.SYS");

    reset();
    platform::disk d;
    d.link_refusal = c.link_refusal;
    d.no_replace_refused = c.no_replace_refused;
    const run_result r = run_in_process(s.fbb_dir(), c.sort, d);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, reference.out);
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(s.read("HROUTE.SYS"), finished);
    EXPECT_EQ(s.read("HROUTE.OLD"), before);
    EXPECT_EQ(s.listing(), "HROUTE.OLD HROUTE.SYS INIT.SRV VASKEL.RES");
    struct stat route, backup;
    ASSERT_EQ(::stat(s.path("HROUTE.SYS").c_str(), &route), 0);
    ASSERT_EQ(::lstat(s.path("HROUTE.OLD").c_str(), &backup), 0);
    EXPECT_TRUE(S_ISREG(backup.st_mode));
    EXPECT_EQ(backup.st_nlink, 1u);
    EXPECT_EQ(backup.st_mode & 07777, 0640u);
    if (root) {
      EXPECT_EQ(backup.st_uid, 1234u);
      EXPECT_EQ(backup.st_gid, 2345u);
    }

    // The same run with the first operation after the backup that fails with the write
    // message (the new file's making or writing refused, as by a full disk): HROUTE.SYS is
    // still the route file as it was.
    const std::string backed_up =
        console::texts::renaming("C:\\FBB\\HROUTE.SYS", "C:\\FBB\\HROUTE.OLD") +
        std::string(console::texts::step_ok);
    run_result failed;
    for (int64_t k = 0; k < d.operations; ++k) {
      reset();
      platform::disk faulted;
      faulted.link_refusal = c.link_refusal;
      faulted.no_replace_refused = c.no_replace_refused;
      faulted.fail_at = k;
      failed = run_in_process(s.fbb_dir(), c.sort, faulted);
      if (failed.out.find(backed_up) != std::string::npos &&
          failed.out.ends_with(console::texts::write_failed))
        break;
    }
    ASSERT_TRUE(failed.out.ends_with(console::texts::write_failed)) << failed.out;
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(s.read("HROUTE.SYS"), before);
    EXPECT_EQ(s.read("HROUTE.OLD"), before);
    EXPECT_EQ(s.listing(), "HROUTE.OLD HROUTE.SYS INIT.SRV");
  }
}

TEST(LiveStation, ALinkAtTheRouteFileIsFollowed) {
  // HROUTE.SYS a symbolic link to the route file kept elsewhere: the file the link finally
  // names is cleaned (the new file made beside it and renamed over it), the link stays as it
  // was, and HROUTE.OLD, beside the link, is a real backup: a second name of the route file,
  // or a copy where the link leads to another file system. The console is that of a station
  // without a link.
  const std::string input = shuffled_route_file(91, 1500);
  const test_support::scratch_dir roots;
  const test_support::other_file_system_dir other(roots.path());
  struct link_case {
    const char* what;
    bool sort;
    bool across;  // the route file on another file system
    bool chain;   // through a second link
  };
  const link_case cases[] = {
      {"a relative link", false, false, false},
      {"a relative link, with /S", true, false, false},
      {"a chain of two links, with /S", true, false, true},
      {"a link to another file system, with /S", true, true, false},
  };
  for (const link_case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.across && other.path().empty()) {
      std::printf("[ link     ] skipped \"%s\": no second file system at /dev/shm\n", c.what);
      continue;
    }
    const station reference;
    reference.write("HROUTE.SYS", input);
    run_options options;
    if (c.sort) options.args = {"/S"};
    options.kill_after_us = kBoundUs;
    const run_result want = reference.run(options);
    ASSERT_EQ(want.status, 0);

    const station s;
    const std::string data_dir = c.across ? other.path() + "/DATA" : s.root() + "/DATA";
    std::filesystem::create_directory(data_dir);
    test_support::write_file(data_dir + "/HROUTE.SYS", input);
    ASSERT_EQ(::chmod((data_dir + "/HROUTE.SYS").c_str(), 0640), 0);
    std::string link_text = c.across ? data_dir + "/HROUTE.SYS" : "../DATA/HROUTE.SYS";
    if (c.chain) {
      std::filesystem::create_directory(s.root() + "/LINKS");
      std::filesystem::create_symlink(data_dir + "/HROUTE.SYS", s.root() + "/LINKS/hop");
      link_text = "../LINKS/hop";
    }
    std::filesystem::create_symlink(link_text, s.path("HROUTE.SYS"));
    s.write("HROUTE.OLD", dos("X Q1OLD = Q1OLD.QA.QB\n"));
    const run_result r = s.run(options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, want.out);
    EXPECT_EQ(r.errors, "");
    ASSERT_TRUE(std::filesystem::is_symlink(s.path("HROUTE.SYS")));
    EXPECT_EQ(std::filesystem::read_symlink(s.path("HROUTE.SYS")).string(), link_text);
    EXPECT_EQ(test_support::read_file(data_dir + "/HROUTE.SYS"), reference.read("HROUTE.SYS"));
    EXPECT_EQ(test_support::list_dir(data_dir), "HROUTE.SYS");
    struct stat route, backup;
    ASSERT_EQ(::stat((data_dir + "/HROUTE.SYS").c_str(), &route), 0);
    EXPECT_EQ(route.st_mode & 07777, 0640u);
    ASSERT_EQ(::lstat(s.path("HROUTE.OLD").c_str(), &backup), 0);
    EXPECT_TRUE(S_ISREG(backup.st_mode)) << "HROUTE.OLD is no symbolic link";
    EXPECT_EQ(backup.st_mode & 07777, 0640u);
    EXPECT_EQ(s.read("HROUTE.OLD"), input);
    EXPECT_EQ(s.listing(), "HROUTE.OLD HROUTE.SYS INIT.SRV VASKEL.RES");
    if (c.chain) {
      EXPECT_TRUE(std::filesystem::is_symlink(s.root() + "/LINKS/hop"));
    }

    // Another run working in the route file's own directory makes this one change nothing.
    const std::string cleaned = test_support::read_file(data_dir + "/HROUTE.SYS");
    const held_lock other_run(data_dir);
    const run_result busy = s.run(options);
    // The directory as the links lead to it.
    const std::string locked = c.across || c.chain ? data_dir : s.fbb_dir() + "/../DATA";
    EXPECT_EQ(busy.status, 1);
    EXPECT_EQ(busy.out, "\nStazione occupata: un altro vaskel lavora in " + locked + "\a\n");
    EXPECT_EQ(busy.errors,
              "vaskel: " + locked + ": un altro vaskel tiene bloccata questa directory\n");
    EXPECT_EQ(test_support::read_file(data_dir + "/HROUTE.SYS"), cleaned);
    EXPECT_EQ(s.read("HROUTE.OLD"), input);
  }
  // A link that leads to HROUTE.OLD itself: the old backup is the route file, and is kept.
  const station s;
  s.write("HROUTE.OLD", input);
  std::filesystem::create_symlink("HROUTE.OLD", s.path("HROUTE.SYS"));
  run_options options;
  options.kill_after_us = kBoundUs;
  const run_result r = s.run(options);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(
      r.out.ends_with("\nRinomino C:\\FBB\\HROUTE.SYS in C:\\FBB\\HROUTE.OLD"
                      "\nNon riesco a rinominare C:\\FBB\\HROUTE.SYS in C:\\FBB\\HROUTE.OLD\a"))
      << r.out;
  EXPECT_EQ(r.errors, "vaskel: " + s.path("HROUTE.OLD") + ": " + std::strerror(EEXIST) + "\n");
  EXPECT_EQ(s.read("HROUTE.OLD"), input);
  EXPECT_EQ(std::filesystem::read_symlink(s.path("HROUTE.SYS")).string(), "HROUTE.OLD");
  EXPECT_EQ(s.listing(), "HROUTE.OLD HROUTE.SYS INIT.SRV");
}

// A directory mounted read-only over itself for the guard's lifetime, where this process
// may mount (as root in the tests' machines); `error` says why not otherwise.
class read_only_mount {
 public:
  explicit read_only_mount(const std::string& dir) : dir_(dir) {
    if (::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      error = errno;
      return;
    }
    mounted_ = true;
    if (::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
      error = errno;
  }
  ~read_only_mount() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  read_only_mount(const read_only_mount&) = delete;
  read_only_mount& operator=(const read_only_mount&) = delete;
  int error = 0;

 private:
  std::string dir_;
  bool mounted_ = false;
};

// The immutable attribute on a file for the guard's lifetime (even root cannot delete it),
// where the file system keeps it; `error` says why not otherwise.
class immutable_file {
 public:
  explicit immutable_file(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_NOFOLLOW)) {
    int flags = 0;
    if (fd_ < 0 || ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0) {
      error = errno;
      return;
    }
    flags |= FS_IMMUTABLE_FL;
    if (::ioctl(fd_, FS_IOC_SETFLAGS, &flags) != 0) error = errno;
  }
  ~immutable_file() {
    int flags = 0;
    if (fd_ >= 0 && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~FS_IMMUTABLE_FL;
      ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
    }
    if (fd_ >= 0) ::close(fd_);
  }
  immutable_file(const immutable_file&) = delete;
  immutable_file& operator=(const immutable_file&) = delete;
  int error = 0;

 private:
  int fd_;
};

TEST(LiveStation, AnOldBackupThatCannotBeDeletedIsTheReasonGiven) {
  // The old HROUTE.OLD stays where it is: in a read-only directory, as a file even root may
  // not delete, as a directory. The run ends at the backup with the rename's message, and
  // standard error names HROUTE.OLD with the system's reason for keeping it (never "File
  // exists"); nothing changes.
  const std::string input = dos("X Q2DEF = Q2DEF.QA.QB\nX Q1ABC = Q1ABC.QA.QB\n");
  const std::string old = dos("X Q1OLD = Q1OLD.QA.QB\n");
  enum class kept_by { read_only_mount, immutable, directory };
  struct keep_case {
    const char* what;
    kept_by how;
    int error;
  };
  const keep_case cases[] = {
      {"a read-only mount", kept_by::read_only_mount, EROFS},
      {"an immutable HROUTE.OLD", kept_by::immutable, EPERM},
      {"HROUTE.OLD a directory", kept_by::directory, EISDIR},
  };
  for (const keep_case& c : cases) {
    SCOPED_TRACE(c.what);
    const station s;
    s.write("HROUTE.SYS", input);
    if (c.how == kept_by::directory) {
      std::filesystem::create_directory(s.path("HROUTE.OLD"));
      test_support::write_file(s.path("HROUTE.OLD") + "/KEEP", old);
    } else {
      s.write("HROUTE.OLD", old);
    }
    const std::string before = test_support::snapshot(s.root());
    std::optional<read_only_mount> mount;
    std::optional<immutable_file> immutable;
    if (c.how == kept_by::read_only_mount) {
      mount.emplace(s.fbb_dir());
      if (mount->error != 0) {
        std::printf("[ kept     ] skipped \"%s\": %s\n", c.what, std::strerror(mount->error));
        continue;
      }
    }
    if (c.how == kept_by::immutable) {
      immutable.emplace(s.path("HROUTE.OLD"));
      if (immutable->error != 0) {
        std::printf("[ kept     ] skipped \"%s\": %s\n", c.what, std::strerror(immutable->error));
        continue;
      }
    }
    run_options options;
    options.kill_after_us = kBoundUs;
    const run_result r = s.run(options);
    const std::string renaming = "\nRinomino C:\\FBB\\HROUTE.SYS in C:\\FBB\\HROUTE.OLD";
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, run_header(false) + pass_progress("kk") + renaming +
                         "\nNon riesco a rinominare C:\\FBB\\HROUTE.SYS in C:\\FBB\\HROUTE.OLD\a");
    EXPECT_EQ(r.errors, "vaskel: " + s.path("HROUTE.OLD") + ": " + std::strerror(c.error) + "\n");
    immutable.reset();
    mount.reset();
    EXPECT_EQ(test_support::snapshot(s.root()), before);
  }
}

}  // namespace
}  // namespace e2e
