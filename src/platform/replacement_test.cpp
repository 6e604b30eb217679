#include "platform/replacement.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/temp_beside.h"
#include "test_support.h"

namespace platform {
namespace {

using test_support::file_exists;
using test_support::list_dir;
using test_support::read_file;
using test_support::scratch_dir;
using test_support::write_file;

file_handle open_dir(const std::string& path) {
  disk d;
  file_handle dir = open_directory(d, path);
  EXPECT_TRUE(dir.valid()) << path;
  return dir;
}

// Writes `bytes` into the new file, as its writers do; the commit brings them to stable
// storage.
void fill(replacement& r, const std::string& bytes) {
  disk d;
  ASSERT_TRUE(r.file.valid());
  ASSERT_TRUE(write_all(d, r.file, bytes.data(), bytes.size()));
}

// The rename that must not replace: an existing target stays and the new file goes, with the
// rename that does not replace and with the look-then-rename where the file system refuses
// one; a free name is taken either way. A rename that replaces takes the name whatever
// stands there.
TEST(Replacement, NeverReplacingKeepsAnExistingTargetAndTakesAFreeName) {
  struct take_case {
    const char* what;
    taking take;
    bool no_replace_refused;
    bool target_there;
    int error;  // 0: the new file took the name
  };
  const take_case cases[] = {
      {"never replacing, target there", taking::never_replacing, false, true, EEXIST},
      {"never replacing, name free", taking::never_replacing, false, false, 0},
      {"look then rename, target there", taking::never_replacing, true, true, EEXIST},
      {"look then rename, name free", taking::never_replacing, true, false, 0},
      {"replacing, target there", taking::replacing, false, true, 0},
      {"replacing, file system refusing no-replace", taking::replacing, true, true, 0},
  };
  for (const take_case& c : cases) {
    SCOPED_TRACE(c.what);
    const scratch_dir dir;
    if (c.target_there) write_file(dir / "HROUTE.OLD", "old\n");
    const file_handle opened = open_dir(dir.path());
    disk d;
    test_support::refuse_renames_without_replacing(d, c.no_replace_refused);
    {
      replacement r =
          begin_replacement(d, &opened, "HROUTE.OLD", file_owner{}, 0600, {.take = c.take});
      ASSERT_TRUE(r.made);
      EXPECT_EQ(r.temp_name, "HROUTE.OLD.%new");
      fill(r, "new\n");
      const replace_outcome placed = commit_replacement(d, r);
      EXPECT_EQ(placed.error, c.error);
      if (c.error != 0) {
        EXPECT_EQ(placed.step, replace_step::renaming);
      }
    }
    EXPECT_EQ(read_file(dir / "HROUTE.OLD"), c.error == 0 ? "new\n" : "old\n");
    EXPECT_EQ(list_dir(dir.path()), "HROUTE.OLD") << "the new file never stays behind";
  }
}

// The check just before the rename: false keeps the target, and the new file goes.
// A file to replace whose owner could not be looked at is kept as it is: the new file would
// otherwise take a mode and owner the old one never had. Nothing at the name is no failure.
TEST(Replacement, AnOwnerThatCouldNotBeLookedAtKeepsTheTarget) {
  const scratch_dir dir;
  write_file(dir / "HROUTE.SYS", "old\n");
  ASSERT_EQ(::chmod((dir / "HROUTE.SYS").c_str(), 0640), 0);
  const file_handle here = open_dir(dir.path());
  disk d;
  EXPECT_FALSE(owner_of_regular_at(d, &here, "missing").known);
  EXPECT_EQ(owner_of_regular_at(d, &here, "missing").error, 0);
  d.sys.fstatat = [](int, const char*, struct stat*, int) {
    errno = EACCES;
    return -1;
  };
  const file_owner owner = owner_of_regular_at(d, &here, "HROUTE.SYS");
  EXPECT_EQ(owner.error, EACCES);
  d.sys = linux_system_calls();
  {
    replacement r = begin_replacement(d, &here, "HROUTE.SYS", owner, 0666, {});
    fill(r, "new\n");
    EXPECT_EQ(r.made.step, replace_step::giving_owner);
    EXPECT_EQ(commit_replacement(d, r).error, EACCES);
  }
  EXPECT_EQ(list_dir(dir.path()), "HROUTE.SYS");
  EXPECT_EQ(read_file(dir / "HROUTE.SYS"), "old\n");
  struct stat st;
  ASSERT_EQ(::stat((dir / "HROUTE.SYS").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// The check just before the rename, after the new file's sync: the file to replace as it was
// read and still at its name, or the target stays and the new file goes; a check that could
// not look keeps the target too, and hands up the system's answer.
TEST(Replacement, TheCheckBeforeTheRenameKeepsTheTarget) {
  enum class change { none, appended, other_file_at_name, not_looked_at };
  const std::pair<const char*, change> cases[] = {
      {"unchanged", change::none},
      {"appended to", change::appended},
      {"another file at its name", change::other_file_at_name},
      {"the look fails", change::not_looked_at}};
  for (const auto& [what, kind] : cases) {
    SCOPED_TRACE(what);
    const scratch_dir dir;
    write_file(dir / "HROUTE.SYS", "old\n");
    const file_handle opened = open_dir(dir.path());
    disk d;
    const file_handle route = open_for_reading(d, dir / "HROUTE.SYS");
    const file_mark read = mark_end(d, route, 4);
    {
      replacement r = begin_replacement(d, &opened, "HROUTE.SYS", file_owner{}, 0666, {});
      fill(r, "new\n");
      if (kind == change::appended) {
        std::ofstream more(dir / "HROUTE.SYS", std::ios::app);
        more << "more\n";
      }
      if (kind == change::other_file_at_name) {
        ASSERT_EQ(::rename((dir / "HROUTE.SYS").c_str(), (dir / "away").c_str()), 0);
        write_file(dir / "HROUTE.SYS", "old\n");
      }
      // The new file's sync, then the check.
      if (kind == change::not_looked_at) d.fail_at = d.operations + 1;
      const replace_outcome placed =
          commit_replacement(d, r, {&route, read, &opened, "HROUTE.SYS"});
      EXPECT_EQ(placed.step, kind == change::none            ? replace_step::none
                             : kind == change::not_looked_at ? replace_step::unchecked
                                                             : replace_step::checking);
      EXPECT_EQ(placed.error, kind == change::none            ? 0
                              : kind == change::not_looked_at ? EIO
                                                              : ESTALE);
    }
    EXPECT_EQ(read_file(dir / "HROUTE.SYS"), kind == change::none       ? "new\n"
                                             : kind == change::appended ? "old\nmore\n"
                                                                        : "old\n");
    EXPECT_FALSE(file_exists(dir / "HROUTE.SYS.%new")) << "the new file never stays behind";
  }
}

// What another process puts at the handed-over file's name: nothing changed, a link to
// another file, a second name of another file, or nothing at all.
enum class swap { none, link, other_file, nothing };

// The name swapped once the commit has synced the handed-over file `fd`: that sync is the
// commit's first step, just before its check and the rename.
struct swap_at_sync {
  int fd = -1;
  std::string work = {};  // the directory of the handed-over file "%tmp4" and of "outside"
  swap kind = swap::none;
  int synced = 0;
};
swap_at_sync swapping;

int syncing_then_swapping(int fd) {
  const int answer = ::fsync(fd);
  if (fd != swapping.fd || swapping.synced++ > 0 || swapping.kind == swap::none) return answer;
  const std::string name = swapping.work + "/%tmp4";
  EXPECT_EQ(::rename(name.c_str(), (swapping.work + "/moved").c_str()), 0);
  if (swapping.kind == swap::link) {
    std::filesystem::create_symlink(swapping.work + "/outside", name);
  } else if (swapping.kind == swap::other_file) {
    EXPECT_EQ(::link((swapping.work + "/outside").c_str(), name.c_str()), 0);
  }
  return answer;
}

// A file handed over (the sort's result) is renamed only while its name still names it: the
// name swapped, just before the rename, for a link, for a second name of another file, or for
// nothing keeps the target as it is. Without the rule the swapped name would be renamed.
TEST(Replacement, AHandedOverFileOnlyWhileItsNameNamesIt) {
  struct swap_case {
    const char* what;
    swap kind;
    bool only_while_named;
    int error;
    const char* target_after;
  };
  const swap_case cases[] = {
      {"not swapped", swap::none, true, 0, "sorted\n"},
      {"a link", swap::link, true, ESTALE, "old\n"},
      {"another file", swap::other_file, true, ESTALE, "old\n"},
      {"nothing", swap::nothing, true, ENOENT, "old\n"},
      {"another file, no rule", swap::other_file, false, 0, "outside\n"},
  };
  for (const swap_case& c : cases) {
    SCOPED_TRACE(c.what);
    const scratch_dir work;
    const scratch_dir station;
    write_file(station / "HROUTE.SYS", "old\n");
    write_file(work / "outside", "outside\n");
    write_file(work / "%tmp4", "sorted\n");
    const file_handle here = open_dir(work.path());
    const file_handle there = open_dir(station.path());
    disk d;
    file_handle run = open_for_reading(d, work / "%tmp4");
    file_id made;
    ASSERT_TRUE(identify(d, run, made));
    swapping = {.fd = run.fd(), .work = work.path(), .kind = c.kind};
    d.sys.fsync = syncing_then_swapping;
    {
      replacement r = hand_over(d, &here, "%tmp4", made, std::move(run), &there, "HROUTE.SYS",
                                file_owner{}, {.only_while_named = c.only_while_named});
      ASSERT_TRUE(r.made);
      EXPECT_EQ(commit_replacement(d, r).error, c.error);
    }
    EXPECT_EQ(swapping.synced, 1) << "the handed-over file synced once, then renamed";
    EXPECT_EQ(read_file(station / "HROUTE.SYS"), c.target_after);
    EXPECT_EQ(read_file(work / "outside"), "outside\n");
    if (c.error != 0) {
      EXPECT_TRUE(file_exists(work / "moved") || file_exists(work / "%tmp4"))
          << "a file handed over stays the caller's";
    }
  }
}

// The two namings: the fixed one deletes whatever stands at its name first (a link goes, never
// its target); the random one is a name of the pattern, locked until committed, and clears the
// dead temporaries beside the target but never a live one.
TEST(Replacement, TheFixedNameClearsItsNameTheRandomOneIsLockedUntilCommitted) {
  {
    const scratch_dir dir;
    write_file(dir / "outside", "outside\n");
    std::filesystem::create_symlink(dir / "outside", dir / "HROUTE.SYS.%new");
    const file_handle opened = open_dir(dir.path());
    disk d;
    replacement r = begin_replacement(d, &opened, "HROUTE.SYS", file_owner{}, 0666, {});
    ASSERT_TRUE(r.made);
    EXPECT_EQ(r.temp_name, "HROUTE.SYS.%new");
    fill(r, "new\n");
    ASSERT_TRUE(commit_replacement(d, r));
    EXPECT_EQ(read_file(dir / "HROUTE.SYS"), "new\n");
    EXPECT_EQ(read_file(dir / "outside"), "outside\n");
  }
  const scratch_dir dir;
  write_file(dir / "VASKEL.RES", "old\n");
  write_file(dir / "VASKEL.RES.%dead01", "dead\n");
  disk other;
  std::optional<temp_file> live = create_temp_beside(other, dir / "VASKEL.RES", 0600);
  ASSERT_TRUE(live->file.valid());
  ASSERT_EQ(::flock(live->file.fd(), LOCK_EX | LOCK_NB), 0);
  const std::string live_name = std::filesystem::path(live->path).filename().string();
  const file_handle opened = open_dir(dir.path());
  disk d;
  replacement r = begin_replacement(d, &opened, "VASKEL.RES", file_owner{}, 0666,
                                    {.naming = temp_naming::random_locked});
  ASSERT_TRUE(r.made);
  EXPECT_TRUE(is_temp_name(r.temp_name, "VASKEL.RES")) << r.temp_name;
  EXPECT_EQ(r.temp_name.size(), std::string("VASKEL.RES.%").size() + 6);
  EXPECT_FALSE(file_exists(dir / "VASKEL.RES.%dead01")) << "a dead temporary is cleared";
  EXPECT_TRUE(file_exists(dir / live_name)) << "a live one stays";
  {
    // Another run's clearing finds it locked, and leaves it.
    const file_handle look(::open((dir / r.temp_name).c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(look.valid());
    EXPECT_NE(::flock(look.fd(), LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(errno, EWOULDBLOCK);
    disk cleaner;
    remove_dead_temps(cleaner, dir / "VASKEL.RES");
    EXPECT_TRUE(file_exists(dir / r.temp_name));
  }
  fill(r, "new\n");
  ASSERT_TRUE(commit_replacement(d, r));
  EXPECT_EQ(read_file(dir / "VASKEL.RES"), "new\n");
}

// The new file's sync, the rename and the directory's sync after it are operations of their
// own, each failure told as such: before the rename the target stays and the new file goes.
// A second name is a link and the directory's sync.
TEST(Replacement, TheFileAndItsDirectoryAreSyncedEachAStepOfItsOwn) {
  struct step_case {
    const char* what;
    bool second_name;
    int64_t fail_at;  // counted from the commit's first operation; -1: none fails
    replace_step step;
    const char* target_after;
  };
  const step_case cases[] = {
      {"new file, nothing fails", false, -1, replace_step::none, "new\n"},
      {"new file, its sync", false, 0, replace_step::syncing, "old\n"},
      {"new file, the rename", false, 1, replace_step::renaming, "old\n"},
      {"new file, the directory's sync", false, 2, replace_step::syncing_directory, "new\n"},
      {"second name, nothing fails", true, -1, replace_step::none, "route\n"},
      {"second name, the link", true, 0, replace_step::renaming, ""},
      {"second name, the directory's sync", true, 1, replace_step::syncing_directory, "route\n"},
  };
  for (const step_case& c : cases) {
    SCOPED_TRACE(c.what);
    const scratch_dir dir;
    const file_handle opened = open_dir(dir.path());
    write_file(dir / "route", "route\n");
    write_file(dir / "HROUTE.SYS", "old\n");
    disk d;
    const file_handle route = open_for_reading(d, dir / "route");
    replace_outcome placed;
    int64_t operations = 0;
    if (c.second_name) {
      d.fail_at = c.fail_at < 0 ? -1 : d.operations + c.fail_at;
      const int64_t before = d.operations;
      placed = give_second_name(d, route, &opened, "HROUTE.OLD");
      operations = d.operations - before;
      EXPECT_EQ(file_exists(dir / "HROUTE.OLD") ? read_file(dir / "HROUTE.OLD") : "",
                c.target_after);
    } else {
      replacement r = begin_replacement(d, &opened, "HROUTE.SYS", file_owner{}, 0666, {});
      fill(r, "new\n");
      d.fail_at = c.fail_at < 0 ? -1 : d.operations + c.fail_at;
      const int64_t before = d.operations;
      placed = commit_replacement(d, r);
      operations = d.operations - before;
    }
    EXPECT_EQ(placed.step, c.step);
    if (c.fail_at >= 0) {
      EXPECT_EQ(placed.error, EIO);
    } else {
      EXPECT_EQ(operations, c.second_name ? 2 : 3);
    }
    if (!c.second_name) {
      EXPECT_EQ(read_file(dir / "HROUTE.SYS"), c.target_after);
      EXPECT_EQ(list_dir(dir.path()), "HROUTE.SYS route");
    }
  }
}

// A new file never committed is deleted when the replacement goes; a committed one, or a file
// handed over, is not. A second name is of the file held open, whatever its old name stands
// for by now, and never replaces.
TEST(Replacement, DeletedUnlessCommittedAndASecondNameOfTheOpenFile) {
  const scratch_dir dir;
  const file_handle opened = open_dir(dir.path());
  disk d;
  {
    replacement r = begin_replacement(d, &opened, "HROUTE.SYS", file_owner{}, 0666, {});
    ASSERT_TRUE(file_exists(dir / "HROUTE.SYS.%new"));
    replacement moved = std::move(r);
  }
  EXPECT_EQ(list_dir(dir.path()), "");

  write_file(dir / "HROUTE.SYS", "route\n");
  write_file(dir / "outside", "outside\n");
  const file_handle route = open_for_reading(d, dir / "HROUTE.SYS");
  ASSERT_EQ(::rename((dir / "HROUTE.SYS").c_str(), (dir / "away").c_str()), 0);
  std::filesystem::create_symlink(dir / "outside", dir / "HROUTE.SYS");
  { ASSERT_TRUE(give_second_name(d, route, &opened, "HROUTE.OLD")); }
  struct stat st;
  ASSERT_EQ(::lstat((dir / "HROUTE.OLD").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode)) << "never a symbolic link";
  EXPECT_EQ(read_file(dir / "HROUTE.OLD"), "route\n");
  EXPECT_EQ(give_second_name(d, route, &opened, "HROUTE.OLD").error, EEXIST);

  // Made with the owner's mode; without a known owner, with the mode given.
  for (const auto& [owner, mode] :
       {std::pair{file_owner{0640, ::getuid(), ::getgid(), true}, 0640u},
        std::pair{file_owner{}, 0600u}}) {
    replacement r = begin_replacement(d, &opened, "MODE", owner, 0600, {});
    ASSERT_TRUE(r.made);
    struct stat made;
    ASSERT_EQ(::fstat(r.file.fd(), &made), 0);
    EXPECT_EQ(made.st_mode & 0777, mode);
  }
}

}  // namespace
}  // namespace platform
