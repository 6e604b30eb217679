#include "platform/dir_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "test_support.h"

namespace platform {
namespace {

TEST(DirLock, OneHolderAtATimeAndGoneWithItsHandle) {
  const test_support::scratch_dir dir;
  disk d;
  {
    // Lives only to the end of this block; the lock taken after it succeeds because the descriptor
    // is closed there.
    const dir_lock first = lock_directory(d, dir.path());
    ASSERT_EQ(first.outcome, lock_outcome::held);
    // Another open of the same directory, as another run would make, finds it busy.
    const dir_lock second = lock_directory(d, dir.path());
    // flock belongs to the open file description, so a second open conflicts even within one
    // process.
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
  EXPECT_EQ(test_support::said(same_directory(d, held, other / "link")), "yes");
  EXPECT_EQ(test_support::said(same_directory(d, held, dir.path() + "/.")), "yes");
  EXPECT_EQ(test_support::said(same_directory(d, held, other.path())), "no");
  // Nothing held open: no look, and no.
  const int64_t looks = d.operations;
  EXPECT_EQ(test_support::said(same_directory(d, dir_lock{}, dir.path())), "no");
  EXPECT_EQ(d.operations, looks);
}

TEST(DirLock, ALookThatFailsIsNeverAnotherDirectory) {
  // The look at a path, and the lock's look at which directory it holds, each one operation
  // of the seam: one that fails gives the system's answer, never a directory taken for
  // another (whose lock would meet the run's own and say busy).
  const test_support::scratch_dir dir;
  disk plain;
  const dir_lock held = lock_directory(plain, dir.path());
  ASSERT_EQ(held.outcome, lock_outcome::held);
  struct failing_case {
    const char* what;
    void (*set_up)(disk&);
    int error;
  };
  const failing_case cases[] = {
      {"the seam fails the look", [](disk& d) { d.fail_at = 0; }, EIO},
      {"the path cannot be opened", [](disk& d) { d.sys.openat = refused_openat<EACCES>; }, EACCES},
      {"the opened path cannot be looked at", [](disk& d) { d.sys.fstat = refused_fstat<EIO>; },
       EIO},
  };
  for (const failing_case& c : cases) {
    SCOPED_TRACE(c.what);
    disk d;
    c.set_up(d);
    EXPECT_EQ(test_support::said(same_directory(d, held, dir.path())), std::strerror(c.error));
    EXPECT_EQ(d.operations, 1);
  }
  // The lock's own look: the directory opened, and never locked unknown.
  for (const int64_t failing : {1, 2}) {
    disk d;
    d.fail_at = failing;
    const test_support::scratch_dir fresh;
    const dir_lock lock = lock_directory(d, fresh.path());
    EXPECT_EQ(lock.outcome, failing == 1 ? lock_outcome::not_opened : lock_outcome::unsupported)
        << failing;
    EXPECT_EQ(lock.error, EIO);
    EXPECT_EQ(d.operations, failing + 1);
  }
  disk d;
  d.sys.fstat = refused_fstat<EIO>;
  const dir_lock unknown = lock_directory(d, dir.path());
  EXPECT_EQ(unknown.outcome, lock_outcome::not_opened);
  EXPECT_EQ(unknown.error, EIO);
}

}  // namespace
}  // namespace platform
