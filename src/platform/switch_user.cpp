#include "platform/switch_user.h"

#include <grp.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

int switch_to_user(const user_account& user) {
  if (::initgroups(user.name.c_str(), user.gid) != 0) return errno;
  if (::setresgid(user.gid, user.gid, user.gid) != 0) return errno;
  if (::setresuid(user.uid, user.uid, user.uid) != 0) return errno;
  uid_t real = 0, effective = 0, saved = 0;
  gid_t real_group = 0, effective_group = 0, saved_group = 0;
  if (::getresuid(&real, &effective, &saved) != 0 ||
      ::getresgid(&real_group, &effective_group, &saved_group) != 0)
    return errno;
  if (real != user.uid || effective != user.uid || saved != user.uid || real_group != user.gid ||
      effective_group != user.gid || saved_group != user.gid)
    return EPERM;
  // For good: a user other than root must not be able to become root again.
  if (user.uid != 0 && (::setuid(0) == 0 || ::seteuid(0) == 0)) return EPERM;
  // No core dump and no tracing by the user: the process may still hold what root read (the
  // configuration, open descriptors), and the machine's fs.suid_dumpable, which the kernel
  // applies at the change of ids, may be set to let one be written.
  if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) return errno;
  return 0;
}

}  // namespace platform
