/*
 * Builds small trees of links in a scratch directory and compares what `final_target` and
 * `real_directory` make of them. The first keeps the directories as they are written, so its
 * results are compared as text, ".." included; the second resolves them, so its results are
 * compared with a canonical path.
 */
#include "platform/link_target.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "test_support.h"

namespace platform {
namespace {

TEST(LinkTarget, FollowsEveryLinkToTheFileItFinallyNames) {
  const test_support::scratch_dir dir;
  std::filesystem::create_directories(dir / "data/deep");
  test_support::write_file(dir / "data/deep/route", "A\n");
  std::filesystem::create_directory(dir / "station");
  std::filesystem::create_symlink("../data/deep/route", dir / "station/relative");
  std::filesystem::create_symlink(dir / "data/deep/route", dir / "station/absolute");
  // Takes two steps: `chain` becomes station/relative, whose own text is then joined to station,
  // giving station/../data/deep/route.
  std::filesystem::create_symlink("relative", dir / "station/chain");
  // A missing target is no error: the path found is the name the link gives, and it is for the
  // caller to find nothing there.
  std::filesystem::create_symlink("missing", dir / "station/dangling");
  // Leads to itself, so the following stops at the limit of links, and the path handed back is the
  // one asked for.
  std::filesystem::create_symlink("loop", dir / "station/loop");
  struct target_case {
    const char* name;
    std::string target;  // the path found
    int error;
  };
  const target_case cases[] = {
      {"station/plain", dir / "station/plain", 0},  // names nothing: the path itself
      {"data/deep/route", dir / "data/deep/route", 0},
      {"station/relative", dir / "station/../data/deep/route", 0},
      {"station/absolute", dir / "data/deep/route", 0},
      {"station/chain", dir / "station/../data/deep/route", 0},
      {"station/dangling", dir / "station/missing", 0},
      {"station/loop", dir / "station/loop", ELOOP},
  };
  test_support::write_file(dir / "station/plain", "B\n");
  for (const target_case& c : cases) {
    SCOPED_TRACE(c.name);
    const link_target found = final_target(dir / c.name);
    EXPECT_EQ(found.path, c.target);
    EXPECT_EQ(found.error, c.error);
  }
  // A bare name lies in the current directory, and so does its relative target.
  const test_support::cwd_guard here(dir / "station");
  // The directory of a bare name is ".", which is put before the link's "../data/deep/route".
  EXPECT_EQ(final_target("relative").path, "./../data/deep/route");
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// The directory of a path with every link on the way followed and "." and ".." taken, and the
// file the final name stood for.
TEST(LinkTarget, TheRealDirectoryAndTheFileFound) {
  const test_support::scratch_dir dir;
  std::filesystem::create_directories(dir / "data/deep");
  std::filesystem::create_directory(dir / "station");
  test_support::write_file(dir / "data/deep/route", "A\n");
  std::filesystem::create_symlink(dir / "data", dir / "station/data");
  // Canonical because the scratch directory's own path may pass through a link, which
  // `real_directory` would resolve as well.
  const std::string real = std::filesystem::canonical(dir / "data/deep").string();
  EXPECT_EQ(real_directory(dir / "station/data/deep/route").path, real);
  EXPECT_EQ(real_directory(dir / "station/../data/./deep/route").path, real);
  // The error concerns the directory; the last component is cut off before anything is resolved.
  EXPECT_EQ(real_directory(dir / "missing/route").error, ENOENT);

  const link_target found = final_target(dir / "data/deep/route");
  struct stat st;
  ASSERT_EQ(::lstat((dir / "data/deep/route").c_str(), &st), 0);
  EXPECT_EQ(found.id, (file_id{st.st_dev, st.st_ino}));
  EXPECT_EQ(final_target(dir / "none").id, file_id{}) << "nothing stood there";
}

}  // namespace
}  // namespace platform
