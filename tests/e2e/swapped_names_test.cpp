// Names swapped under a run, as the station's user can swap them in directories he may write:
// after the links at HROUTE.SYS were followed and before anything is opened, and after the
// route file was opened and before the new one takes its name. The run works on the
// directories it opened and the file it checked, so a swap either stops it with nothing
// changed or goes past it: a file outside the station (root's, in the tests' runs) is never
// read into the route file, linked as HROUTE.OLD, or replaced. The test's own entries in the
// disk's table of system calls make the swap at the call made at those very moments, with no
// timing luck.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "console/texts.h"
#include "e2e/promise.h"
#include "platform/disk.h"
#include "platform/temp_beside.h"

namespace e2e {
namespace {

// A station whose HROUTE.SYS is a link into its DATA directory (or the route file itself),
// and beside it a stand-in for a directory of root's, such as /etc, with a file of root's at
// the route file's name and one more.
struct swap_station {
  explicit swap_station(bool linked) {
    std::filesystem::create_directory(data());
    std::filesystem::create_directory(etc());
    route_host = linked ? data() + "/HROUTE.SYS" : s.path("HROUTE.SYS");
    shown_host = linked ? s.fbb_dir() + "/../DATA/HROUTE.SYS" : route_host;
    test_support::write_file(route_host, route);
    if (linked) std::filesystem::create_symlink("../DATA/HROUTE.SYS", s.path("HROUTE.SYS"));
    s.write("HROUTE.OLD", old_backup);
    test_support::write_file(etc() + "/HROUTE.SYS", root_lines);
    test_support::write_file(etc() + "/shadow", root_lines);
    ::chmod((etc() + "/shadow").c_str(), 0600);
  }
  std::string data() const { return s.root() + "/DATA"; }
  std::string etc() const { return s.root() + "/etc"; }
  std::string root_file() const { return etc() + "/shadow"; }

  // Root's lines are route-shaped: a run that read them would keep them.
  const std::string root_lines = dos("X Q1ROOT = Q1ROOT.QA.QB\nX Q2ROOT = Q2ROOT.QA.QB\n");
  const std::string route = shuffled_route_file(41, 1500);
  const std::string old_backup = dos("X Q1OLD = Q1OLD.QA.QB\n");
  station s;
  std::string route_host;
  std::string shown_host;  // the route file as standard error names it: through the link's text
};

// Moves `path` aside (to `path` + ".moved") and puts at its name a link to `target`, or, with
// `hard`, a second name of it.
void swap_for(const std::string& path, const std::string& target, bool hard) {
  ASSERT_EQ(::rename(path.c_str(), (path + ".moved").c_str()), 0) << path;
  if (hard) {
    ASSERT_EQ(::link(target.c_str(), path.c_str()), 0);
  } else {
    std::filesystem::create_symlink(target, path);
  }
}

bool is_regular(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The swap the entries below make, once: `path` moved aside and its name given to `target`, and
// the tree under `snapshot_root` as it stands just after the swap.
struct planned_swap {
  std::string path = {};
  std::string target = {};
  bool hard = false;
  std::string snapshot_root = {};
  int swaps = 0;
  std::string after_swap = {};
};
planned_swap planned;

void swap_once() {
  if (planned.swaps > 0) return;
  ++planned.swaps;
  swap_for(planned.path, planned.target, planned.hard);
  if (!planned.snapshot_root.empty())
    planned.after_swap = test_support::snapshot(planned.snapshot_root);
}

// The open of the route file's directory without following links, for its lock, is the first
// call once the links at HROUTE.SYS were followed: the swap comes just before it.
long swap_then_open_without_links(int dir, const char* path, open_how* how, size_t size) {
  swap_once();
  return platform::linux_system_calls().openat2(dir, path, how, size);
}

// A new file is synced as the first step of taking the route file's place, just before the
// last check that the route file is as it was read; the backup, a second name, syncs only its
// directory, so the first sync of a regular file is that step. The swap comes right after it.
int sync_then_swap(int fd) {
  const int answer = ::fsync(fd);
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) swap_once();
  return answer;
}

// HROUTE.OLD, a second name of the route file, is made by this link: the swap comes just
// before it.
int swap_then_link(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  if (std::strcmp(to, "HROUTE.OLD") == 0) swap_once();
  return ::linkat(from_dir, from, to_dir, to, flags);
}

// After the links were followed and before the directory or the route file is opened, the
// resolved file or its directory is swapped: the run stops at the read with nothing changed,
// and standard error gives the reason.
TEST(SwappedNames, BetweenResolvingAndOpeningTheRunStopsWithNothingChanged) {
  // What is swapped: the route file, its directory, or the station's own directory (where
  // HROUTE.SYS and HROUTE.OLD are).
  enum class swapped { route_file, route_dir, station_dir };
  struct swap_case {
    const char* what;
    bool linked;  // HROUTE.SYS a link into DATA
    swapped what_swapped;
    bool hard;  // a second name of root's file, not a link to it
    int answer;
  };
  const swap_case cases[] = {
      {"the route file for a link to root's file", false, swapped::route_file, false, ELOOP},
      {"the route file for a second name of root's file", false, swapped::route_file, true, ESTALE},
      {"a link's target for a link to root's file", true, swapped::route_file, false, ELOOP},
      {"a link's target for a second name of root's file", true, swapped::route_file, true, ESTALE},
      {"a link's directory for a link to root's directory", true, swapped::route_dir, false, ELOOP},
      {"the station's directory for a link to root's directory", false, swapped::station_dir, false,
       ELOOP},
  };
  for (const bool sort : {false, true}) {
    for (const swap_case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (sort ? ", with /S" : ""));
      const swap_station st(c.linked);
      const test_support::env_guard drive_c("VASKEL_DRIVE_C", st.s.root().c_str());
      switch (c.what_swapped) {
        case swapped::route_file:
          planned = {.path = st.route_host, .target = st.root_file(), .hard = c.hard};
          break;
        case swapped::route_dir:
          planned = {.path = st.data(), .target = st.etc()};
          break;
        case swapped::station_dir:
          planned = {.path = st.s.fbb_dir(), .target = st.etc()};
          break;
      }
      planned.snapshot_root = st.s.root();
      platform::disk d;
      d.sys.openat2 = swap_then_open_without_links;
      const run_result r = run_in_process(st.s.fbb_dir(), sort, d);
      EXPECT_EQ(planned.swaps, 1);
      EXPECT_EQ(r.status, 1);
      EXPECT_TRUE(r.out.ends_with("\nNon riesco a leggere C:\\FBB\\HROUTE.SYS")) << r.out;
      const std::string named =
          c.what_swapped == swapped::route_file
              ? st.shown_host
              : platform::parent_directory(
                    c.what_swapped == swapped::route_dir ? st.shown_host : st.s.path("HROUTE.OLD"));
      EXPECT_EQ(r.errors, "vaskel: " + named + ": " + std::strerror(c.answer) + "\n");
      EXPECT_EQ(test_support::snapshot(st.s.root()), planned.after_swap) << "nothing changed";
      EXPECT_EQ(test_support::read_file(st.root_file()), st.root_lines);
      EXPECT_EQ(test_support::list_dir(st.etc()), "HROUTE.SYS shadow");
    }
  }
}

// After the route file was opened and just before the new file takes its name, its name is
// swapped for a link to root's file, or for a second name of it: the run stops with the
// message of a changed route file, HROUTE.SYS is not replaced, HROUTE.OLD is the route file
// as it was (a file of its own or a second name, never a link), and root's file is untouched.
TEST(SwappedNames, BetweenOpeningAndRenamingTheRouteFileIsNotReplaced) {
  for (const bool linked : {false, true}) {
    for (const bool hard : {false, true}) {
      SCOPED_TRACE(std::string(linked ? "through a link" : "plain") +
                   (hard ? ", a second name of root's file" : ", a link to root's file"));
      const swap_station st(linked);
      const test_support::env_guard drive_c("VASKEL_DRIVE_C", st.s.root().c_str());
      platform::disk d;
      planned = {.path = st.route_host, .target = st.root_file(), .hard = hard};
      d.sys.fsync = sync_then_swap;
      const run_result r = run_in_process(st.s.fbb_dir(), true, d);
      EXPECT_EQ(planned.swaps, 1);
      EXPECT_EQ(r.status, 1);
      EXPECT_TRUE(r.out.ends_with(console::texts::route_changed("C:\\FBB\\HROUTE.SYS"))) << r.out;
      EXPECT_EQ(r.errors, console::texts::route_written_meanwhile(st.shown_host));
      EXPECT_TRUE(is_regular(st.s.path("HROUTE.OLD"))) << "HROUTE.OLD is never a link";
      EXPECT_EQ(st.s.read("HROUTE.OLD"), st.route);
      EXPECT_EQ(test_support::read_file(st.route_host + ".moved"), st.route);
      EXPECT_EQ(test_support::read_file(st.route_host), st.root_lines) << "not replaced";
      EXPECT_EQ(test_support::read_file(st.root_file()), st.root_lines);
      EXPECT_EQ(test_support::read_file(st.etc() + "/HROUTE.SYS"), st.root_lines);
      EXPECT_FALSE(test_support::file_exists(st.route_host + ".%new"));
    }
  }
}

// A directory swapped for a link to root's directory just before a new name is made in it:
// the route file's directory as the new file is to take the route file's name, or the
// station's own directory as HROUTE.OLD is to be made. The backup, the rename, the sort and
// their syncs stay in the directories the run opened, and nothing is written in root's; the
// report, whose directory is opened only when it is written, then finds a link on the way
// and is not made.
TEST(SwappedNames, ADirectorySwappedBeforeTheRenameSendsNothingElsewhere) {
  for (const bool station_dir : {false, true}) {
    for (const bool sort : {false, true}) {
      SCOPED_TRACE(std::string(station_dir ? "the station's directory" : "the route file's") +
                   (sort ? ", with /S" : ""));
      const swap_station reference(!station_dir);
      const test_support::env_guard drive_c("VASKEL_DRIVE_C", reference.s.root().c_str());
      platform::disk plain;
      ASSERT_EQ(run_in_process(reference.s.fbb_dir(), sort, plain).status, 0);
      const std::string finished = test_support::read_file(reference.route_host);

      const swap_station st(!station_dir);
      const test_support::env_guard drive_c_too("VASKEL_DRIVE_C", st.s.root().c_str());
      const std::string etc_before = test_support::snapshot(st.etc());
      const std::string swapped_dir = station_dir ? st.s.fbb_dir() : st.data();
      platform::disk d;
      planned = {.path = swapped_dir, .target = st.etc()};
      if (station_dir) {
        d.sys.linkat = swap_then_link;
      } else {
        d.sys.fsync = sync_then_swap;
      }
      const run_result r = run_in_process(st.s.fbb_dir(), sort, d);
      EXPECT_EQ(planned.swaps, 1);
      EXPECT_EQ(test_support::snapshot(st.etc()), etc_before) << "nothing written in root's";
      const std::string moved = swapped_dir + ".moved";
      if (station_dir) {
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.out.ends_with(console::texts::cannot_open_report("C:\\FBB\\VASKEL.RES")))
            << r.out;
        EXPECT_EQ(r.errors,
                  "vaskel: " + st.s.path("VASKEL.RES") + ": " + std::strerror(ELOOP) + "\n");
        EXPECT_EQ(test_support::read_file(moved + "/HROUTE.SYS"), finished);
        EXPECT_EQ(test_support::read_file(moved + "/HROUTE.OLD"), st.route);
        EXPECT_EQ(test_support::list_dir(moved), "HROUTE.OLD HROUTE.SYS INIT.SRV");
      } else {
        EXPECT_EQ(r.status, 0) << r.out << r.errors;
        EXPECT_EQ(r.errors, "");
        EXPECT_EQ(test_support::read_file(moved + "/HROUTE.SYS"), finished);
        EXPECT_EQ(test_support::list_dir(moved), "HROUTE.SYS");
        EXPECT_EQ(st.s.read("HROUTE.OLD"), st.route);
      }
    }
  }
}

// HROUTE.OLD beside a link, in another directory than the route file: its new name is brought
// to stable storage by a sync of that directory of its own, whose failure ends the run with
// the rename's message and names that directory.
TEST(SwappedNames, TheBackupBesideALinkSyncsItsOwnDirectory) {
  const swap_station st(true);
  const test_support::env_guard drive_c("VASKEL_DRIVE_C", st.s.root().c_str());
  platform::disk clean;
  ASSERT_EQ(run_in_process(st.s.fbb_dir(), false, clean).status, 0);
  const std::string refused =
      console::texts::cannot_rename("C:\\FBB\\HROUTE.SYS", "C:\\FBB\\HROUTE.OLD");
  int synced = 0;
  for (int64_t n = 0; n < clean.operations; ++n) {
    const swap_station again(true);
    const test_support::env_guard drive_c_again("VASKEL_DRIVE_C", again.s.root().c_str());
    platform::disk d;
    d.fail_at = n;
    const run_result r = run_in_process(again.s.fbb_dir(), false, d);
    if (r.out.ends_with(refused) &&
        r.errors == "vaskel: " + again.s.fbb_dir() + ": " + std::strerror(EIO) + "\n") {
      ++synced;
      // The backup is there; the route file was not yet replaced.
      EXPECT_EQ(again.s.read("HROUTE.OLD"), again.route);
      EXPECT_EQ(test_support::read_file(again.route_host), again.route);
    }
  }
  EXPECT_EQ(synced, 1) << "one sync of HROUTE.OLD's own directory";
}

// What is planted at HROUTE.OLD (`backup`) as the copy is renamed to it, through the rename
// entry that was in the table before (the system's own, or one that cannot refuse to replace).
struct planted_backup {
  std::string backup = {};
  std::string link_to = {};  // a link to this file, or else a file of its own
  int (*rename)(int, const char*, int, const char*, unsigned) = nullptr;
  int planted = 0;
};
planted_backup at_backup;

// The rename that must not replace is the copy's way to HROUTE.OLD: the name is planted just
// before it.
int plant_then_rename(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  if (std::strcmp(to, "HROUTE.OLD") == 0 && at_backup.planted++ == 0) {
    if (!at_backup.link_to.empty()) {
      std::filesystem::create_symlink(at_backup.link_to, at_backup.backup);
    } else {
      test_support::write_file(at_backup.backup, "planted\n");
    }
  }
  return at_backup.rename(from_dir, from, to_dir, to, flags);
}

// Where the backup is a copy, a name put at HROUTE.OLD just before the copy takes its name is
// never replaced, by the rename that does not replace or, where the file system refuses one,
// by the look at the name before the rename: the run stops with the rename's message.
TEST(SwappedNames, ANamePutAtTheBackupBeforeTheCopyTakesItIsNeverReplaced) {
  for (const bool no_replace_refused : {false, true}) {
    for (const bool link : {false, true}) {
      SCOPED_TRACE(std::string(no_replace_refused ? "look, then rename" : "rename not replacing") +
                   (link ? ", a link to root's file" : ", a file"));
      const swap_station st(false);
      const test_support::env_guard drive_c("VASKEL_DRIVE_C", st.s.root().c_str());
      platform::disk d;
      test_support::refuse_links(d, EPERM);
      test_support::refuse_renames_without_replacing(d, no_replace_refused);
      at_backup = {.backup = st.s.path("HROUTE.OLD"),
                   .link_to = link ? st.root_file() : std::string(),
                   .rename = d.sys.renameat2};
      d.sys.renameat2 = plant_then_rename;
      const run_result r = run_in_process(st.s.fbb_dir(), false, d);
      EXPECT_EQ(at_backup.planted, 1);
      EXPECT_EQ(r.status, 1);
      EXPECT_TRUE(r.out.ends_with(
          console::texts::cannot_rename("C:\\FBB\\HROUTE.SYS", "C:\\FBB\\HROUTE.OLD")))
          << r.out;
      EXPECT_EQ(r.errors,
                "vaskel: " + st.s.path("HROUTE.OLD") + ": " + std::strerror(EEXIST) + "\n");
      if (link) {
        EXPECT_TRUE(std::filesystem::is_symlink(st.s.path("HROUTE.OLD")));
      } else {
        EXPECT_EQ(st.s.read("HROUTE.OLD"), "planted\n");
      }
      EXPECT_EQ(test_support::read_file(st.root_file()), st.root_lines);
      EXPECT_EQ(st.s.read("HROUTE.SYS"), st.route);
      EXPECT_EQ(st.s.listing(), "HROUTE.OLD HROUTE.SYS INIT.SRV") << "the copy is gone";
    }
  }
}

// The report's new files beside it (`fbb`) as the rename to VASKEL.RES found them.
struct report_temps {
  std::string fbb = {};
  std::vector<std::string> seen = {};
};
report_temps at_report;

// The rename that gives the report its name: the new files of its pattern are looked at just
// before it, each tried for a lock as another run's clearing would.
int look_then_rename(int from_dir, const char* from, int to_dir, const char* to) {
  if (std::strcmp(to, "VASKEL.RES") == 0) {
    for (const auto& entry : std::filesystem::directory_iterator(at_report.fbb)) {
      const std::string name = entry.path().filename().string();
      if (!name.starts_with("VASKEL.RES.")) continue;
      at_report.seen.push_back(name);
      const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
      EXPECT_GE(fd, 0);
      EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << name << " is held locked";
      ::close(fd);
    }
  }
  return ::renameat(from_dir, from, to_dir, to);
}

// The report's directory is no directory the run locks: its new file has a random name of the
// report's pattern and is held locked until it takes the report's name, so another run's
// clearing leaves it.
TEST(SwappedNames, TheReportsNewFileHasARandomLockedName) {
  const swap_station st(false);
  const test_support::env_guard drive_c("VASKEL_DRIVE_C", st.s.root().c_str());
  platform::disk d;
  at_report = {.fbb = st.s.fbb_dir()};
  d.sys.renameat = look_then_rename;
  const run_result r = run_in_process(st.s.fbb_dir(), false, d);
  EXPECT_EQ(r.status, 0);
  const std::vector<std::string>& seen = at_report.seen;
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(platform::is_temp_name(seen[0], "VASKEL.RES")) << seen[0];
  EXPECT_EQ(seen[0].size(), std::string("VASKEL.RES.%").size() + 6) << seen[0];
  EXPECT_EQ(st.s.listing(), "HROUTE.OLD HROUTE.SYS INIT.SRV VASKEL.RES");
}

}  // namespace
}  // namespace e2e
