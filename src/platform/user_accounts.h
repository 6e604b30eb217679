// The system's users and groups: who a name or number stands for, and the names to show.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace platform {

/// A user as the system's user database has it.
struct user_account {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;  // the user's own group
  bool found = false;
};

/// The user of this name or, when no user has that name and it is all digits, of this
/// numeric id; `found` is false when there is none.
user_account find_user(std::string_view name_or_id);

/// The effective user of the process.
uid_t effective_user();

/// The name of the user `uid`, or its number when the database has none.
std::string user_name(uid_t uid);
/// The name of the group `gid`, or its number when the database has none.
std::string group_name(gid_t gid);

}  // namespace platform
