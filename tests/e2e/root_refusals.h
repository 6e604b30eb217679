// What a root run says on standard error when it refuses a place another user could change,
// and whether the station's user can reach a path, for the tests of root over a station.
#pragma once

#include <filesystem>
#include <string>

namespace e2e {

/// The part of every refusal between who may change the place and the way out.
extern const std::string kRootStops;

/// The refusal of `place`, which belongs to `user`, of a symbolic link of his, of `place`
/// an ACL lets `user` write, that the group `group` may write, or that anyone may write.
std::string by_user(const std::string& place, const std::string& user);
std::string by_link(const std::string& place, const std::string& user);
std::string by_acl_user(const std::string& place, const std::string& user);
std::string by_group(const std::string& place, const std::string& group);
std::string by_everyone(const std::string& place);
/// The refusal of `place`, which the run could not judge, with the system's answer `error`.
std::string not_judged(const std::string& place, int error);

/// Whether every directory above `path` lets other users through.
bool others_may_reach(const std::filesystem::path& path);

}  // namespace e2e
