/*
 * Builds a tree owned by root in a scratch directory, opens single entries of it to other users,
 * and checks what find_others_writable reports for paths through it. One table pairs a path and a
 * path_end with the expected writer and place, and a loop runs the walk over each row. The walk
 * judges from the root directory down, so the rows that expect none also need the directories
 * above the scratch tree to be root's alone, or sticky ones of root's below "/".
 */
#include "platform/others_writable.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

namespace platform {
namespace {

// The places of a tree of root's, each made writable by others in one way: the first place
// on the way that someone besides root could change is found, whichever link leads there.
TEST(OthersWritable, FindsTheFirstPlaceAnotherUserCouldChange) {
  // Besides the chown calls, the expectations need root: entries made by another user would all be
  // reported as owner.
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give files to another user";
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "there is no user nobody";
  // Copied out at once, because getpwnam may reuse its record on a later call.
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  const test_support::scratch_dir dir;
  const std::string d = dir.path();
  for (const char* sub : {"root", "user", "group", "all", "sticky", "root/deep"})
    std::filesystem::create_directory(dir / sub);
  ASSERT_EQ(::chown((dir / "user").c_str(), uid, gid), 0);
  // The owner stays root, since writer_of looks at the owner first and would never reach the group
  // bits. The modes are set by chmod because the umask would cut them at creation.
  ASSERT_EQ(::chown((dir / "group").c_str(), 0, gid), 0);
  ::chmod((dir / "group").c_str(), 0775);
  ::chmod((dir / "all").c_str(), 0777);
  ::chmod((dir / "sticky").c_str(), 01777);
  test_support::write_file(dir / "root/deep/file", "A\n");
  test_support::write_file(dir / "sticky/roots", "A\n");
  test_support::write_file(dir / "sticky/users", "A\n");
  ASSERT_EQ(::chown((dir / "sticky/users").c_str(), uid, gid), 0);
  test_support::write_file(dir / "root/users", "A\n");
  ASSERT_EQ(::chown((dir / "root/users").c_str(), uid, gid), 0);
  test_support::write_file(dir / "root/shared", "A\n");
  ::chmod((dir / "root/shared").c_str(), 0666);
  std::filesystem::create_symlink("deep/file", dir / "root/own_link");
  std::filesystem::create_symlink("../user/x", dir / "root/to_user");
  std::filesystem::create_symlink("deep/file", dir / "root/planted");
  // lchown gives away the link itself; chown would follow it and give away deep/file instead.
  ASSERT_EQ(::lchown((dir / "root/planted").c_str(), uid, gid), 0);
  // An absolute target sends the walk back to "/", so it comes down to root/planted and stops
  // there at nobody's link.
  std::filesystem::create_symlink(d + "/root/planted", dir / "root/to_planted");
  std::filesystem::create_symlink("../../sticky", dir / "root/deep/up");
  // As a file_of_any_owner, the link passes in root/, which no one else may write; its target then
  // ends in sticky/, where the run would make names, so sticky/ is the finding.
  std::filesystem::create_symlink("../sticky/roots", dir / "root/to_sticky");
  std::filesystem::create_directory(dir / "sticky/rootdir");
  test_support::write_file(dir / "sticky/rootdir/route", "A\n");

  struct walk_case {
    std::string path;
    path_end end;
    other_writer who;
    std::string place;
  };
  const path_end file = path_end::file_written_by_root_alone;
  const path_end any = path_end::file_of_any_owner;
  const walk_case cases[] = {
      {d + "/root/deep/file", file, other_writer::none, ""},
      {d + "/root/own_link", file, other_writer::none, ""},
      {d + "/root/deep/../deep/file", file, other_writer::none, ""},
      {d + "/root/users", any, other_writer::none, ""},  // its bytes are its owner's business
      {d + "/root/users", file, other_writer::owner, d + "/root/users"},
      {d + "/root/shared", file, other_writer::everyone, d + "/root/shared"},
      {d + "/user/x", any, other_writer::owner, d + "/user"},
      {d + "/root/to_user", any, other_writer::owner, d + "/user"},
      {d + "/group/x", any, other_writer::group, d + "/group"},
      {d + "/all", path_end::directory, other_writer::everyone, d + "/all"},
      {d + "/root/planted", any, other_writer::link, d + "/root/planted"},
      {d + "/root/to_planted", any, other_writer::link, d + "/root/planted"},
      {d + "/sticky/roots", file, other_writer::none, ""},
      // Where names are made, a sticky directory others may write is theirs; passed
      // through, its entries of root's are root's.
      {d + "/sticky", path_end::directory, other_writer::everyone, d + "/sticky"},
      {d + "/sticky/roots", any, other_writer::everyone, d + "/sticky"},
      {d + "/root/to_sticky", any, other_writer::everyone, d + "/sticky"},
      {d + "/sticky/rootdir", path_end::directory, other_writer::none, ""},
      {d + "/sticky/rootdir/route", any, other_writer::none, ""},
      {d + "/root/deep/up/roots", file, other_writer::none, ""},
      {d + "/sticky/users", any, other_writer::owner, d + "/sticky/users"},
      {d + "/root/deep/up/users", any, other_writer::owner, d + "/sticky/users"},
      {d + "/root/missing/x", any, other_writer::none, ""},  // leads nowhere: no finding
      // Missing from the sticky directory: anyone may make it, as a link to anywhere.
      {d + "/sticky/missing/x", any, other_writer::everyone, d + "/sticky"},
      {d + "/sticky/missing", path_end::directory, other_writer::everyone, d + "/sticky"},
      {d + "/root/deep/up/missing", any, other_writer::everyone, d + "/sticky"},
  };
  for (const walk_case& c : cases) {
    // Two paths appear twice with different ends, so the expected writer tells those rows apart.
    SCOPED_TRACE(c.path);
    const others_writable found = find_others_writable(c.path, c.end);
    EXPECT_EQ(found.who, c.who);
    EXPECT_EQ(found.place, c.place);
  }
  // A relative path starts at the current directory.
  const test_support::cwd_guard here(dir / "root");
  // The walk puts the current directory in front: root/../user/x steps back up to the scratch
  // directory, so the place comes out absolute.
  EXPECT_EQ(find_others_writable("../user/x", any).place, d + "/user");
  EXPECT_EQ(find_others_writable("deep/file", file).who, other_writer::none);
}

}  // namespace
}  // namespace platform
