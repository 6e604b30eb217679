// The station software appending a line to the route file at the very moment a read of it
// gives its end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "console/texts.h"
#include "e2e/promise.h"
#include "platform/disk.h"

namespace e2e {
namespace {

// The inode of the file at `path`, or 0.
ino_t inode_of(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The station software's line, appended to `route` by the read entry below the first time a
// read of the watched file gives its end: the route file itself, or, where `unnamed`, the file
// the sort reads, which has no name left by then.
struct append_at_end {
  std::string route = {};
  std::string line = {};
  bool unnamed = false;
  int ends = 0;
};
append_at_end at_end;

// Appends once the read has answered the end and before the run learns of it.
ssize_t read_then_append(int fd, void* data, size_t size) {
  const ssize_t n = ::read(fd, data, size);
  struct stat st;
  if (n != 0 || ::fstat(fd, &st) != 0) return n;
  const bool watched = at_end.unnamed ? st.st_nlink == 0 : st.st_ino == inode_of(at_end.route);
  if (!watched || ++at_end.ends != 1) return n;
  const int append = ::open(at_end.route.c_str(), O_WRONLY | O_APPEND);
  EXPECT_EQ(::write(append, at_end.line.data(), at_end.line.size()),
            static_cast<ssize_t>(at_end.line.size()));
  ::close(append);
  return n;
}

TEST(LiveStation, ALineAppendedAsTheReadEndsIsNeverLost) {
  // The station software appends a line to HROUTE.SYS at the very moment a read gives its
  // end, before the run can do anything else: the route pass's read of HROUTE.SYS (after a
  // Ctrl-Z too, where the rest of the file is read on) or the sort's read of the cleaned file,
  // which has no name by then. The line is never lost: the run ends with the changed-file
  // message, HROUTE.SYS as the station software left it, and HROUTE.OLD a second name of it.
  const station s;
  const test_support::env_guard drive_c("VASKEL_DRIVE_C", s.root().c_str());
  const std::string plain = dos("X Q2DEF = Q2DEF.QA.QB\n# nota\nX Q1ABC = Q1ABC.QA.QB\n");
  const std::string with_ctrl_z = plain + "\x1a" + "X Q3GHI = Q3GHI.QA.QB\r\n";
  const std::string appended = "X Q4JKL = Q4JKL.QA.QB\r\n";
  struct append_case {
    const char* what;
    std::string route;
    bool sort;
    bool in_sort;  // at the end of the sort's read, else of the route pass's
  };
  const append_case cases[] = {
      {"the route pass", plain, false, false},
      {"the route pass, with /S", plain, true, false},
      {"the route pass, after a Ctrl-Z", with_ctrl_z, false, false},
      {"the sort's read", plain, true, true},
  };
  for (const append_case& c : cases) {
    SCOPED_TRACE(c.what);
    s.clear_but_init_srv();
    // The console of a complete run.
    s.write("HROUTE.SYS", c.route);
    platform::disk clean;
    const run_result complete = run_in_process(s.fbb_dir(), c.sort, clean);
    ASSERT_EQ(complete.status, 0);
    std::filesystem::remove(s.path("HROUTE.OLD"));
    std::filesystem::remove(s.path("VASKEL.RES"));
    s.write("HROUTE.SYS", c.route);

    platform::disk d;
    at_end = {.route = s.path("HROUTE.SYS"), .line = appended, .unnamed = c.in_sort};
    d.sys.read = read_then_append;
    const run_result r = run_in_process(s.fbb_dir(), c.sort, d);
    EXPECT_EQ(at_end.ends, 1);
    const bool in_sort = c.in_sort;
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
    EXPECT_EQ(s.read("HROUTE.SYS"), c.route + appended);
    EXPECT_EQ(s.read("HROUTE.OLD"), c.route + appended);
    EXPECT_EQ(s.listing(), "HROUTE.OLD HROUTE.SYS INIT.SRV");
  }
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// What the station software writes to HROUTE.SYS, by name, at the last moment it can: once the
// run's last check of the route file has passed, as the new file is renamed over it. `at` is
// where the bytes go; a `changed` byte gets a later modification time too.
struct write_at_rename {
  std::string route = {};
  std::string bytes = {};
  off_t at = 0;
  bool changed = false;
  int writes = 0;
};
write_at_rename at_rename;

// The rename entry: the rename that puts a new file at HROUTE.SYS is the moment after the last
// check; the write comes first, then the rename itself.
int write_then_rename(int from_dir, const char* from, int to_dir, const char* to) {
  if (std::strcmp(to, "HROUTE.SYS") == 0 && at_rename.writes++ == 0) {
    const int fd = ::open(at_rename.route.c_str(), O_WRONLY);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::pwrite(fd, at_rename.bytes.data(), at_rename.bytes.size(), at_rename.at),
              static_cast<ssize_t>(at_rename.bytes.size()));
    if (at_rename.changed) {
      // A later modification time, as the clock would have moved on.
      const struct timespec later[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + 10, 0}};
      EXPECT_EQ(::futimens(fd, later), 0);
    }
    ::close(fd);
  }
  return ::renameat(from_dir, from, to_dir, to);
}

// The station software writes to HROUTE.SYS, by name, at the last moment it can: once the run's
// last check of the route file has passed and before the new file is renamed over it, through
// the table's rename entry. Bytes appended then (over a final Ctrl-Z, where the file ends in one)
// are carried to the end of the new HROUTE.SYS, on both backup paths and with /S or without,
// and the run ends complete; a byte changed within what the run read is told on standard error
// with the way out, and the run ends with 1, the new file in place.
TEST(LiveStation, BytesAppendedAfterTheLastCheckAreCarriedIntoTheNewFile) {
  const station s;
  const test_support::env_guard drive_c("VASKEL_DRIVE_C", s.root().c_str());
  const std::string plain = dos("X Q2DEF = Q2DEF.QA.QB\n# nota\nX Q1ABC = Q1ABC.QA.QB\n");
  const std::string appended = "X Q4JKL = Q4JKL.QA.QB\r\n";
  enum class write { append, over_ctrl_z, change_inside };
  struct carry_case {
    const char* what;
    bool sort;
    bool copy_backup;  // a file system without hard links: HROUTE.OLD is a copy
    write how;
  };
  const carry_case cases[] = {
      {"appended, HROUTE.OLD a second name", false, false, write::append},
      {"appended, HROUTE.OLD a copy", false, true, write::append},
      {"appended with /S, HROUTE.OLD a second name", true, false, write::append},
      {"appended with /S, HROUTE.OLD a copy", true, true, write::append},
      {"appended over a final Ctrl-Z", false, false, write::over_ctrl_z},
      {"appended over a final Ctrl-Z with /S, HROUTE.OLD a copy", true, true, write::over_ctrl_z},
      {"a byte changed within what was read", false, false, write::change_inside},
      {"a byte changed within what was read, with /S", true, true, write::change_inside},
  };
  for (const carry_case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string route = c.how == write::over_ctrl_z ? plain + "\x1a" : plain;
    const auto reset = [&] {
      s.clear_but_init_srv();
      s.write("HROUTE.SYS", route);
    };
    reset();
    platform::disk clean;
    test_support::refuse_links(clean, c.copy_backup ? EOPNOTSUPP : 0);
    const run_result complete = run_in_process(s.fbb_dir(), c.sort, clean);
    ASSERT_EQ(complete.status, 0);
    const std::string finished = s.read("HROUTE.SYS");
    reset();

    platform::disk d;
    test_support::refuse_links(d, c.copy_backup ? EOPNOTSUPP : 0);
    if (c.how == write::change_inside) {
      at_rename = {.route = s.path("HROUTE.SYS"), .bytes = "Y", .at = 0, .changed = true};
    } else {
      const off_t at = static_cast<off_t>(route.size()) - (c.how == write::over_ctrl_z ? 1 : 0);
      at_rename = {.route = s.path("HROUTE.SYS"), .bytes = appended, .at = at};
    }
    d.sys.renameat = write_then_rename;
    const run_result r = run_in_process(s.fbb_dir(), c.sort, d);
    EXPECT_EQ(at_rename.writes, 1);
    if (c.how == write::change_inside) {
      const std::string changed = "Y" + route.substr(1);
      EXPECT_EQ(r.status, 1);
      // The console stops where the new file took its place: the writer's, or the sort's, "ok".
      const size_t placed = c.sort ? complete.out.find("  ok\nCreo il file di report")
                                   : complete.out.find(" in C:\\FBB\\HROUTE.SYS  ok.") +
                                         std::strlen(" in C:\\FBB\\HROUTE.SYS");
      EXPECT_EQ(r.out, complete.out.substr(0, placed));
      EXPECT_EQ(r.errors, "vaskel: " + s.path("HROUTE.SYS") +
                              ": il programma della stazione l'ha cambiato mentre veniva "
                              "sostituito; confronta HROUTE.OLD e ripeti vaskel a BBS ferma\n");
      EXPECT_EQ(s.read("HROUTE.SYS"), finished);
      EXPECT_EQ(s.read("HROUTE.OLD"), c.copy_backup ? route : changed);
      continue;
    }
    const std::string grown = plain + appended;
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, complete.out);
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(s.read("HROUTE.SYS"), finished + appended);
    EXPECT_EQ(s.read("HROUTE.OLD"), c.copy_backup ? route : grown);
    EXPECT_EQ(s.listing(), "HROUTE.OLD HROUTE.SYS INIT.SRV VASKEL.RES");
  }
}

}  // namespace
}  // namespace e2e
