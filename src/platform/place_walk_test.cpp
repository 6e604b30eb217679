#include "platform/place_walk.h"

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
TEST(PlaceWalk, FindsTheFirstPlaceAnotherUserCouldChange) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give files to another user";
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "there is no user nobody";
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  const test_support::scratch_dir dir;
  const std::string d = dir.path();
  for (const char* sub : {"root", "user", "group", "all", "sticky", "root/deep"})
    std::filesystem::create_directory(dir / sub);
  ASSERT_EQ(::chown((dir / "user").c_str(), uid, gid), 0);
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
  ASSERT_EQ(::lchown((dir / "root/planted").c_str(), uid, gid), 0);
  std::filesystem::create_symlink(d + "/root/planted", dir / "root/to_planted");
  std::filesystem::create_symlink("../../sticky", dir / "root/deep/up");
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
    SCOPED_TRACE(c.path);
    disk disk;
    const others_writable found = walk_place(disk, c.path, c.end, true).judged;
    EXPECT_EQ(found.who, c.who);
    EXPECT_EQ(found.place, c.place);
    EXPECT_EQ(walk_place(disk, c.path, c.end, false).judged.who, other_writer::none)
        << "a walk that does not judge finds no one";
  }
  // A relative path starts at the current directory.
  const test_support::cwd_guard here(dir / "root");
  disk disk;
  EXPECT_EQ(walk_place(disk, "../user/x", any, true).judged.place, d + "/user");
  EXPECT_EQ(walk_place(disk, "deep/file", file, true).judged.who, other_writer::none);
}

// What the walk cannot look at it does not judge: a link chain longer than the kernel
// follows, a component on the way that is no directory; and every one of its operations
// failing, as the fault seam makes them, stops it unjudged, never as root's alone.
TEST(PlaceWalk, WhatItCannotLookAtIsNotJudged) {
  const test_support::scratch_dir dir;
  const std::string d = std::filesystem::canonical(dir.path()).string();
  std::filesystem::create_directory(dir / "dir");
  test_support::write_file(dir / "dir/file", "A\n");
  std::filesystem::create_symlink("loop", dir / "dir/loop");
  std::filesystem::create_symlink("file", dir / "dir/link");
  struct unjudged_case {
    std::string path;
    path_end end;
    std::string place;
    int error;
  };
  const unjudged_case cases[] = {
      {d + "/dir/loop", path_end::file_of_any_owner, d + "/dir/loop", ELOOP},
      {d + "/dir/file/x", path_end::file_of_any_owner, d + "/dir/file", ENOTDIR},
      {d + "/dir/file/x", path_end::directory, d + "/dir/file", ENOTDIR},
  };
  for (const unjudged_case& c : cases) {
    SCOPED_TRACE(c.path);
    disk disk;
    const walked_place w = walk_place(disk, c.path, c.end, true);
    EXPECT_EQ(w.judged.who, other_writer::not_judged);
    EXPECT_EQ(w.judged.place, c.place);
    EXPECT_EQ(w.judged.error, c.error);
  }
  if (::geteuid() == 0) {
    // A group of root's may write the directory: its ACL is read too.
    ::chmod((dir / "dir").c_str(), 0775);
  }
  for (const path_end end :
       {path_end::file_of_any_owner, path_end::file_written_by_root_alone, path_end::directory}) {
    const std::string path = d + (end == path_end::directory ? "/dir" : "/dir/link");
    disk counted;
    const walked_place whole = walk_place(counted, path, end, true);
    ASSERT_EQ(whole.judged.who, other_writer::none) << path;
    ASSERT_GT(counted.operations, 0);
    for (int64_t k = 0; k < counted.operations; ++k) {
      SCOPED_TRACE(path + ", operation " + std::to_string(k));
      disk failing;
      failing.fail_at = k;
      const walked_place w = walk_place(failing, path, end, true);
      EXPECT_EQ(w.judged.who, other_writer::not_judged);
      EXPECT_EQ(w.judged.error, EIO);
      EXPECT_NE(w.final_directory.error, 0) << "nothing unjudged is resolved";
    }
  }
}

// What the walk resolves: the directory that holds the path's own last name, and the
// directory and the file the links at that name finally lead to, with the final file's name
// as the links give it.
TEST(PlaceWalk, ResolvesTheDirectoriesAndTheFileTheLinksLeadTo) {
  const test_support::scratch_dir dir;
  const std::string real = std::filesystem::canonical(dir.path()).string();
  std::filesystem::create_directories(dir / "data/deep");
  test_support::write_file(dir / "data/deep/route", "A\n");
  std::filesystem::create_directory(dir / "station");
  std::filesystem::create_symlink("../data/deep/route", dir / "station/relative");
  std::filesystem::create_symlink(dir / "data/deep/route", dir / "station/absolute");
  std::filesystem::create_symlink("relative", dir / "station/chain");
  std::filesystem::create_symlink("missing", dir / "station/dangling");
  std::filesystem::create_symlink(dir / "data", dir / "station/data");
  test_support::write_file(dir / "station/plain", "B\n");
  struct stat route;
  ASSERT_EQ(::lstat((dir / "data/deep/route").c_str(), &route), 0);
  const file_id route_id{route.st_dev, route.st_ino};
  struct resolve_case {
    std::string name;
    std::string file;       // the final file's name as the links give it
    std::string named_dir;  // the directory of the name itself
    std::string final_dir;  // the directory of the file the links lead to
    bool found;             // the route file stands there
  };
  const std::string deep = real + "/data/deep";
  const std::string station = real + "/station";
  const resolve_case cases[] = {
      {"data/deep/route", dir / "data/deep/route", deep, deep, true},
      {"station/relative", dir / "station/../data/deep/route", station, deep, true},
      {"station/absolute", dir / "data/deep/route", station, deep, true},
      {"station/chain", dir / "station/../data/deep/route", station, deep, true},
      {"station/data/deep/route", dir / "station/data/deep/route", deep, deep, true},
      {"station/../data/./deep/route", dir / "station/../data/./deep/route", deep, deep, true},
      {"station/dangling", dir / "station/missing", station, station, false},
      {"station/plain", dir / "station/plain", station, station, false},
  };
  for (const resolve_case& c : cases) {
    SCOPED_TRACE(c.name);
    disk disk;
    const walked_place w = walk_place(disk, dir / c.name, path_end::file_of_any_owner, false);
    EXPECT_EQ(w.final_file.path, c.file);
    EXPECT_EQ(w.final_file.error, 0);
    EXPECT_EQ(w.named_directory.path, c.named_dir);
    EXPECT_EQ(w.final_directory.path, c.final_dir);
    EXPECT_EQ(w.final_file.id == route_id, c.found);
  }
  disk disk;
  EXPECT_EQ(
      walk_place(disk, dir / "station/none", path_end::file_of_any_owner, false).final_file.id,
      file_id{})
      << "nothing stood there";
  EXPECT_EQ(walk_place(disk, dir / "missing/route", path_end::file_of_any_owner, false)
                .final_directory.error,
            ENOENT);
  // A chain round and round: the final file cannot be had, and its name stays the path's.
  std::filesystem::create_symlink("loop", dir / "station/loop");
  const walked_place loop =
      walk_place(disk, dir / "station/loop", path_end::file_of_any_owner, false);
  EXPECT_EQ(loop.final_file.error, ELOOP);
  EXPECT_EQ(loop.final_file.path, dir / "station/loop");
  const walked_place data = walk_place(disk, dir / "station/data", path_end::directory, false);
  EXPECT_EQ(data.final_directory.path, real + "/data");
  // A bare name lies in the current directory, and so does its relative target.
  const test_support::cwd_guard here(dir / "station");
  EXPECT_EQ(walk_place(disk, "relative", path_end::file_of_any_owner, false).final_file.path,
            "./../data/deep/route");
}

}  // namespace
}  // namespace platform
