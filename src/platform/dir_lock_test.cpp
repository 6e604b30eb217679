#include "platform/dir_lock.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

namespace platform {
namespace {

TEST(DirLock, OneHolderAtATimeAndGoneWithItsHandle) {
  const test_support::scratch_dir dir;
  disk d;
  {
    const dir_lock first = lock_directory(d, dir.path());
    ASSERT_EQ(first.outcome, lock_outcome::held);
    // Another open of the same directory, as another run would make, finds it busy.
    const dir_lock second = lock_directory(d, dir.path());
    EXPECT_EQ(second.outcome, lock_outcome::busy);
    EXPECT_EQ(second.error, EWOULDBLOCK);
  }
  EXPECT_EQ(lock_directory(d, dir.path()).outcome, lock_outcome::held);
  const dir_lock missing = lock_directory(d, dir / "missing");
  EXPECT_EQ(missing.outcome, lock_outcome::not_opened);
  EXPECT_EQ(missing.error, ENOENT);
}

TEST(DirLock, TheSameDirectoryUnderAnotherPath) {
  const test_support::scratch_dir dir;
  const test_support::scratch_dir other;
  std::filesystem::create_directory_symlink(dir.path(), other / "link");
  disk d;
  const dir_lock held = lock_directory(d, dir.path());
  EXPECT_TRUE(same_directory(d, held, other / "link"));
  EXPECT_TRUE(same_directory(d, held, dir.path() + "/."));
  EXPECT_FALSE(same_directory(d, held, other.path()));
}

}  // namespace
}  // namespace platform
