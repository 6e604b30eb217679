/*
 * Looks users and groups up through the reentrant getpw and getgr calls, each lookup with its own
 * buffer. A failed lookup and a missing entry end alike: no user found, or the number itself as
 * the name.
 */
#include "platform/user_accounts.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <charconv>
#include <vector>

namespace platform {

namespace {

// Room for one entry of the user or group database, as the system suggests it.
std::vector<char> entry_buffer(int which) {
  const long suggested = ::sysconf(which);
  return std::vector<char>(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
}

// The entry's strings point into the caller's buffer, so the name is copied while that buffer
// still lives.
user_account account_of(const passwd& entry) {
  return {entry.pw_name, entry.pw_uid, entry.pw_gid, true};
}

}  // namespace

user_account find_user(std::string_view name_or_id) {
  if (name_or_id.empty()) return {};
  std::vector<char> buffer = entry_buffer(_SC_GETPW_R_SIZE_MAX);
  passwd entry{};
  passwd* found = nullptr;
  // getpwnam_r needs a NUL at the end, which a string_view need not have.
  const std::string name(name_or_id);
  if (::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr)
    return account_of(entry);
  uid_t uid = 0;
  const char* end = name.data() + name.size();
  const auto [at, error] = std::from_chars(name.data(), end, uid);
  // The whole text must be a number that fits uid_t: "12x" stops at the x and 4294967296
  // overflows, so both give no user.
  if (error != std::errc{} || at != end || name.front() == '+' || name.front() == '-') return {};
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
    return account_of(entry);
  return {};
}

uid_t effective_user() {
  return ::geteuid();
}

std::string user_name(uid_t uid) {
  std::vector<char> buffer = entry_buffer(_SC_GETPW_R_SIZE_MAX);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
    return entry.pw_name;
  return std::to_string(uid);
}

std::string group_name(gid_t gid) {
  std::vector<char> buffer = entry_buffer(_SC_GETGR_R_SIZE_MAX);
  group entry{};
  group* found = nullptr;
  if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
    return entry.gr_name;
  return std::to_string(gid);
}

}  // namespace platform
