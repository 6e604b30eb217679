#include "platform/switch_user.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace platform {
namespace {

// The switch is for good, so it is made in a child process, which reports by its status.
TEST(SwitchUser, BecomesTheUserForGood) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can switch user";
  const user_account nobody = find_user("nobody");
  if (!nobody.found) GTEST_SKIP() << "there is no user nobody";
  EXPECT_EQ(find_user(std::to_string(nobody.uid)).name, nobody.name);
  EXPECT_FALSE(find_user("vaskel-nessuno").found);
  EXPECT_FALSE(find_user("").found);
  const pid_t child = ::fork();
  if (child == 0) {
    if (switch_to_user(nobody) != 0) ::_exit(1);
    if (::getuid() != nobody.uid || ::geteuid() != nobody.uid || ::getgid() != nobody.gid)
      ::_exit(2);
    // Neither root's user id nor its group comes back.
    if (::setuid(0) == 0 || ::seteuid(0) == 0 || ::setgid(0) == 0) ::_exit(3);
    gid_t groups[64];
    const int count = ::getgroups(64, groups);
    for (int i = 0; i < count; ++i)
      if (groups[i] == 0) ::_exit(4);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(user_name(nobody.uid), nobody.name);
  EXPECT_EQ(user_name(4000000001U), "4000000001");
}

// The switched process is undumpable whatever it was before and whatever fs.suid_dumpable
// says: the kernel sets the flag from that setting only when the ids change, so the switch to
// root itself (no change of ids) shows the process's own setting, and nobody's shows it too
// where the machine lets a changed process dump.
TEST(SwitchUser, TheSwitchedProcessIsUndumpable) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can switch user";
  for (const char* name : {"root", "nobody"}) {
    SCOPED_TRACE(name);
    const user_account user = find_user(name);
    if (!user.found) continue;
    const pid_t child = ::fork();
    if (child == 0) {
      if (::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) != 0) ::_exit(1);
      if (switch_to_user(user) != 0) ::_exit(2);
      ::_exit(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0 ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

}  // namespace
}  // namespace platform
