#include "textio/background_release.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "test_support.h"

namespace {

using test_support::file_exists;
using test_support::read_file;
using test_support::scratch_dir;
using test_support::write_file;

// The name is gone when the call returns, whatever the name stands for; the delete is one
// operation of the fault seam, and nothing else the call does is.
TEST(BackgroundRelease, DeletesAsRemoveFileDoes) {
  scratch_dir dir;
  write_file(dir / "HROUTE.OLD", std::string(1 << 20, 'x'));
  ASSERT_EQ(::mkfifo((dir / "PIPE").c_str(), 0600), 0);  // holding it must not wait for a writer
  ASSERT_EQ(::symlink("TARGET", (dir / "LINK").c_str()), 0);
  write_file(dir / "TARGET", "kept\n");
  ASSERT_EQ(::mkdir((dir / "DIR").c_str(), 0700), 0);

  textio::disk d;
  {
    textio::background_release release;
    EXPECT_TRUE(textio::remove_file_in_background(d, dir / "HROUTE.OLD", release));
    EXPECT_TRUE(textio::remove_file_in_background(d, dir / "PIPE", release));
    EXPECT_TRUE(textio::remove_file_in_background(d, dir / "LINK", release));
    EXPECT_FALSE(textio::remove_file_in_background(d, dir / "DIR", release));
    EXPECT_FALSE(textio::remove_file_in_background(d, dir / "MISSING", release));
    EXPECT_FALSE(file_exists(dir / "HROUTE.OLD"));
    EXPECT_FALSE(file_exists(dir / "PIPE"));
    EXPECT_FALSE(file_exists(dir / "LINK"));
  }
  EXPECT_EQ(d.operations, 5);
  EXPECT_EQ(read_file(dir / "TARGET"), "kept\n");
  EXPECT_TRUE(file_exists(dir / "DIR"));
}

TEST(BackgroundRelease, InjectedFaultKeepsTheFile) {
  scratch_dir dir;
  write_file(dir / "HROUTE.OLD", "old\n");
  textio::disk d;
  d.fail_at = 0;
  textio::background_release release;
  EXPECT_FALSE(textio::remove_file_in_background(d, dir / "HROUTE.OLD", release));
  EXPECT_EQ(read_file(dir / "HROUTE.OLD"), "old\n");
}

}  // namespace
