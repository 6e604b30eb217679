// Becoming another user for good: a run that root starts over a station of another user
// then reaches only what that user could reach.
#pragma once

#include "platform/user_accounts.h"

namespace platform {

/// Makes the process `user` for good: the user's groups (all of them, as at a login), then
/// its group id, then its user id, real, effective and saved alike. Then checks that root
/// cannot be had back, and makes the process undumpable (no core file, no tracing by the
/// user), whatever the machine's fs.suid_dumpable says. 0 on success, else the system's
/// answer (EPERM when root could be had back, or when the ids are not the user's afterwards).
int switch_to_user(const user_account& user);

}  // namespace platform
