#include "platform/temp_beside.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <set>

#include "test_support.h"

namespace platform {
namespace {

using test_support::file_exists;
using test_support::read_file;
using test_support::scratch_dir;
using test_support::write_file;

std::string name_of(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

TEST(TempBeside, RandomNamesOfThePatternATakenOneTriedAgain) {
  const scratch_dir dir;
  const std::string report = dir / "VASKEL.RES";
  disk d;
  const temp_file first = create_temp_beside(d, report, 0640);
  const temp_file second = create_temp_beside(d, report, 0640);
  ASSERT_TRUE(first.file.valid());
  ASSERT_TRUE(second.file.valid());
  EXPECT_TRUE(first.hold.valid());
  EXPECT_NE(first.path, second.path);
  for (const temp_file* t : {&first, &second}) {
    EXPECT_TRUE(is_temp_name(name_of(t->path), "VASKEL.RES")) << t->path;
    EXPECT_EQ(t->path.size(), report.size() + 2 + 6) << t->path;
    struct stat st;
    ASSERT_EQ(::lstat(t->path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
  }
  // A name found taken is tried again under another (made, locked and looked at again);
  // any other refusal is the answer.
  struct refusal_case {
    int error;
    bool made;
    int64_t operations;
  };
  for (const refusal_case c : {refusal_case{EEXIST, true, 4}, refusal_case{EACCES, false, 1}}) {
    SCOPED_TRACE(c.error);
    disk faulty;
    faulty.fail_at = 0;
    faulty.fail_error = c.error;
    const temp_file t = create_temp_beside(faulty, report, 0600);
    EXPECT_EQ(t.file.valid(), c.made);
    EXPECT_EQ(faulty.operations, c.operations);
    if (!c.made) {
      EXPECT_EQ(t.file.error(), c.error);
      EXPECT_EQ(t.path, report);
    }
  }
}

// Making a temporary is three operations: the exclusive create, the lock and the look at its
// name again. A lock the system refuses leaves the random name alone to keep it apart; a
// look that fails takes the file away and tries another name; none leaves a second file.
TEST(TempBeside, AFailedStepOfTheMakingLeavesNoSecondFile) {
  struct step_case {
    int64_t fail_at;
    bool made;
    int64_t operations;
  };
  for (const step_case c : {step_case{-1, true, 3}, step_case{0, false, 1}, step_case{1, true, 2},
                            step_case{2, true, 7}}) {
    SCOPED_TRACE(c.fail_at);
    const scratch_dir dir;
    disk d;
    d.fail_at = c.fail_at;
    const temp_file t = create_temp_beside(d, dir / "VASKEL.RES", 0600);
    EXPECT_EQ(t.file.valid(), c.made);
    EXPECT_EQ(d.operations, c.operations);
    EXPECT_EQ(test_support::list_dir(dir.path()), c.made ? name_of(t.path) : "");
  }
}

TEST(TempBeside, NamesOfTemporaries) {
  struct name_case {
    const char* name;
    bool temp;
  };
  // After ".%", digits pass at any length, but a name with letters needs exactly six characters:
  // abc is too short, abcdefg too long, and ab-cd_ has the length but not the characters. The
  // prefix must match from the first character and in the same case.
  const name_case cases[] = {
      {"VASKEL.RES.%a1B2c3", true},   {"VASKEL.RES.%123456", true},
      {"VASKEL.RES.%4242", true},     {"VASKEL.RES.%1", true},
      {"VASKEL.RES.%", false},        {"VASKEL.RES.%abc", false},
      {"VASKEL.RES.%abcdefg", false}, {"VASKEL.RES.%ab-cd_", false},
      {"VASKEL.RES.%new", false},     {"VASKEL.RES", false},
      {"VASKEL.RES.abcdef", false},   {"XVASKEL.RES.%abcdef", false},
      {"vaskel.res.%abcdef", false},  {"VASKEL.RES.%abcdef.", false},
  };
  for (const name_case& c : cases) EXPECT_EQ(is_temp_name(c.name, "VASKEL.RES"), c.temp) << c.name;
}

TEST(TempBeside, RemovesOnlyTheLeftoversOfRunsThatAreGone) {
  const scratch_dir dir;
  const scratch_dir outside;
  write_file(outside / "precious", "keep");
  const std::string report = dir / "VASKEL.RES";
  write_file(report, "the report");
  // Leftovers of killed runs: files and links of the pattern.
  write_file(dir / "VASKEL.RES.%Ab12Cd", "left");
  write_file(dir / "VASKEL.RES.%31337", "left by an earlier version");
  // link01 and link02 are six letters and digits, so their names match; the links must go while
  // their targets outside stay.
  std::filesystem::create_symlink(outside / "precious", dir / "VASKEL.RES.%link01");
  std::filesystem::create_directory_symlink(outside.path(), dir / "VASKEL.RES.%link02");
  // Not ours to delete: another kind of file, other names, a live run's temporary.
  std::filesystem::create_directory(dir / "VASKEL.RES.%dir001");
  // The name matches here too; the file type alone spares it, before it is opened.
  ASSERT_EQ(::mkfifo((dir / "VASKEL.RES.%fifo01").c_str(), 0600), 0);
  write_file(dir / "VASKEL.RES.%new", "");
  write_file(dir / "VASKEL.RES.%abc", "");
  write_file(dir / "HROUTE.SYS.%abcdef", "");
  disk d;
  // Optional, so that reset() can later drop both descriptors: they share one flock, which lasts
  // until the last of them is closed.
  std::optional<temp_file> live = create_temp_beside(d, report, 0600);
  ASSERT_TRUE(live->file.valid());
  const std::string live_path = live->path;
  // Locked by hand, as a live run of another build would hold it.
  write_file(dir / "VASKEL.RES.%Held00", "held");
  // flock belongs to the open file, not the process, so the clearing's own open of this name is
  // refused the lock even within this one process.
  const int held = ::open((dir / "VASKEL.RES.%Held00").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  remove_dead_temps(d, report);
  std::set<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    left.insert(entry.path().filename().string());
  const std::set<std::string> kept = {
      "HROUTE.SYS.%abcdef", "VASKEL.RES",         "VASKEL.RES.%Held00", "VASKEL.RES.%abc",
      "VASKEL.RES.%dir001", "VASKEL.RES.%fifo01", "VASKEL.RES.%new",    name_of(live_path)};
  EXPECT_EQ(left, kept);
  EXPECT_EQ(read_file(outside / "precious"), "keep");
  EXPECT_EQ(test_support::list_dir(outside.path()), "precious");
  EXPECT_EQ(read_file(report), "the report");

  // Once their runs are gone, so are their temporaries.
  ::close(held);
  live.reset();
  remove_dead_temps(d, report);
  EXPECT_FALSE(file_exists(live_path));
  EXPECT_FALSE(file_exists(dir / "VASKEL.RES.%Held00"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "VASKEL.RES.%dir001"));
}

// The clearing of a leftover is eight operations of the fault seam: the directory opened and
// listed, the leftover's name looked at, the leftover opened, locked and looked at again
// under its name, that name looked at once more (it must stand for no kept file), and the
// leftover deleted. Any one of them failing leaves the leftover.
TEST(TempBeside, ClearingALeftoverPassesThroughTheFaultSeam) {
  for (int64_t fail_at = -1; fail_at < 8; ++fail_at) {
    SCOPED_TRACE(fail_at);
    const scratch_dir dir;
    const std::string report = dir / "VASKEL.RES";
    write_file(dir / "VASKEL.RES.%Ab12Cd", "left");
    disk d;
    d.fail_at = fail_at;
    remove_dead_temps(d, report);
    EXPECT_EQ(d.operations, fail_at < 0 ? 8 : fail_at + 1);
    EXPECT_EQ(file_exists(dir / "VASKEL.RES.%Ab12Cd"), fail_at >= 0);
  }
}

TEST(TempBeside, OnlyADirectoryCannotBeReplaced) {
  const scratch_dir dir;
  disk d;
  write_file(dir / "file", "");
  std::filesystem::create_directory(dir / "dir");
  std::filesystem::create_directory_symlink(dir / "dir", dir / "link");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_TRUE(may_be_replaced(d, dir / "missing"));
  EXPECT_TRUE(may_be_replaced(d, dir / "file"));
  EXPECT_TRUE(may_be_replaced(d, dir / "link"));
  EXPECT_TRUE(may_be_replaced(d, dir / "fifo"));
  EXPECT_EQ(may_be_replaced(d, dir / "dir").error, EISDIR);
}

}  // namespace
}  // namespace platform
