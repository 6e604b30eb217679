#include "platform/others_writable.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/current_directory.h"

namespace platform {

namespace {

// As many links as the kernel follows in one path.
constexpr int kMostLinks = 40;
constexpr size_t kLongestPath = 4096;

// The components of a path, in front of those still to walk.
void put_in_front(std::deque<std::string>& to_walk, std::string_view path) {
  std::deque<std::string> parts;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  to_walk.insert(to_walk.begin(), parts.begin(), parts.end());
}

// Built by appending: GCC 12 warns falsely (-Wrestrict) about "/" + name.
std::string joined(const std::string& directory, const std::string& name) {
  std::string path = directory;
  if (path != "/") path += '/';
  path += name;
  return path;
}

std::string parent_of(const std::string& directory) {
  if (!directory.starts_with('/')) return directory + "/..";  // from the current directory
  const size_t slash = directory.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : directory.substr(0, slash);
}

// An access ACL as the kernel keeps it in "system.posix_acl_access": a version, then
// entries of a tag, the permissions and the user or group id.
constexpr uint32_t kAclVersion = 2;
constexpr uint16_t kAclNamedUser = 0x02;
constexpr uint16_t kAclNamedGroup = 0x08;
constexpr uint16_t kAclWrite = 0x02;
constexpr size_t kAclHeader = 4;
constexpr size_t kAclEntry = 8;

// A user or group other than root that an access ACL of `path` lets write it. The mode's
// group bits are then the ACL's mask, so this is asked only when they let write.
others_writable acl_writer(const std::string& path, const struct stat& st) {
  others_writable none;
  const ssize_t size = ::lgetxattr(path.c_str(), "system.posix_acl_access", nullptr, 0);
  if (size <= 0) return none;  // no ACL (or none the file system keeps)
  std::vector<unsigned char> acl(static_cast<size_t>(size));
  const ssize_t n = ::lgetxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size());
  // An ACL that changed between the looks, or that reads otherwise than expected, is taken
  // as one that lets anyone write.
  const others_writable anyone{other_writer::everyone, path, st.st_uid, st.st_gid};
  if (n < static_cast<ssize_t>(kAclHeader) ||
      (static_cast<size_t>(n) - kAclHeader) % kAclEntry != 0)
    return anyone;
  uint32_t version = 0;
  std::memcpy(&version, acl.data(), sizeof version);
  if (version != kAclVersion) return anyone;
  for (size_t at = kAclHeader; at + kAclEntry <= static_cast<size_t>(n); at += kAclEntry) {
    uint16_t tag = 0, perm = 0;
    uint32_t id = 0;
    std::memcpy(&tag, acl.data() + at, sizeof tag);
    std::memcpy(&perm, acl.data() + at + 2, sizeof perm);
    std::memcpy(&id, acl.data() + at + 4, sizeof id);
    if ((perm & kAclWrite) == 0 || id == 0) continue;
    if (tag == kAclNamedUser) return {other_writer::acl_user, path, id, st.st_gid};
    if (tag == kAclNamedGroup) return {other_writer::group, path, st.st_uid, id};
  }
  return none;
}

// Who besides root may write the entry at `path`, by its owner, its mode and its ACL.
others_writable writer_of(const std::string& path, const struct stat& st) {
  if (st.st_uid != 0) return {other_writer::owner, path, st.st_uid, st.st_gid};
  if ((st.st_mode & S_IWGRP) != 0 && st.st_gid != 0)
    return {other_writer::group, path, st.st_uid, st.st_gid};
  if ((st.st_mode & S_IWOTH) != 0) return {other_writer::everyone, path, st.st_uid, st.st_gid};
  if ((st.st_mode & S_IWGRP) != 0 && !S_ISLNK(st.st_mode)) return acl_writer(path, st);
  return {};
}

others_writable found(other_writer who, const std::string& place, const struct stat& st) {
  return {who, place, st.st_uid, st.st_gid};
}

// The directories from the root directory down to the current one, by names relative to it
// ("../..", "..", "."), for a current directory the system gives no path for (one deeper
// than the longest path): empty when it was removed, and nothing can be made in it.
std::vector<std::pair<std::string, struct stat>> ways_up_from_here() {
  std::vector<std::pair<std::string, struct stat>> chain;
  for (std::string up = ".";; up = up == "." ? ".." : up + "/..") {
    struct stat st;
    if (::lstat(up.c_str(), &st) != 0) {
      if (errno == ENOENT) return {};
      // Too deep to name even so: the way up is left unjudged, and the run refuses it.
      st = {};
      st.st_mode = S_IFDIR | S_IWOTH;
      chain.emplace_back(up, st);
      break;
    }
    const bool top = !chain.empty() && chain.back().second.st_dev == st.st_dev &&
                     chain.back().second.st_ino == st.st_ino;
    if (top) break;  // the root directory is its own parent
    chain.emplace_back(up, st);
  }
  return {chain.rbegin(), chain.rend()};
}

}  // namespace

others_writable find_others_writable(const std::string& path, path_end end) {
  std::deque<std::string> to_walk;
  put_in_front(to_walk, path);
  // The directories the walk starts below: the root directory, or the way down to the
  // current one when the system cannot name that.
  std::vector<std::pair<std::string, struct stat>> start(1, {"/", {}});
  if (!path.starts_with('/')) {
    const std::string here = current_directory();
    if (here.starts_with('/')) {
      put_in_front(to_walk, here);
    } else {
      start = ways_up_from_here();
      if (start.empty()) return {};
    }
  }
  if (start.front().first == "/" && ::lstat("/", &start.front().second) != 0) return {};
  struct stat st;
  // Whether others may add entries to the directory `at` (a sticky one of root's): then only
  // root's own entries in it are root's alone, and a name missing there is anyone's to make.
  bool shared = false;
  others_writable shared_by;
  for (size_t i = 0; i < start.size(); ++i) {
    const auto& [name, dir] = start[i];
    if (shared && dir.st_uid != 0) return found(other_writer::owner, name, dir);
    others_writable who = writer_of(name, dir);
    // The root directory counts as a whole: no directory above it keeps its name.
    const bool sticky_of_root =
        i > 0 && who.who != other_writer::owner && (dir.st_mode & S_ISVTX) != 0;
    if (who.who != other_writer::none && !sticky_of_root) return who;
    shared = who.who != other_writer::none;
    shared_by = std::move(who);
  }
  // A directory the run makes names in counts whole: a sticky one others may write is theirs.
  if (to_walk.empty() && end == path_end::directory && shared) return shared_by;
  std::string at = start.back().first;
  int links = 0;
  // Whether the directory that holds the path's own last name was judged as one the run makes
  // names in (HROUTE.OLD goes beside HROUTE.SYS, even when that is a link).
  bool named_directory_judged = false;
  while (!to_walk.empty()) {
    const std::string name = std::move(to_walk.front());
    to_walk.pop_front();
    if (name == "..") {
      // `at` holds no link, so its parent is the one its text names; that parent was
      // judged on the way here.
      at = parent_of(at);
      if (::lstat(at.c_str(), &st) != 0) return {};
      shared_by = writer_of(at, st);
      shared = shared_by.who != other_writer::none;
      continue;
    }
    const std::string next = joined(at, name);
    if (::lstat(next.c_str(), &st) != 0) {
      // Missing from a directory others may add to, the name could be made by them, a link
      // to anywhere, the moment after this look.
      if (shared && errno == ENOENT) return shared_by;
      return {};
    }
    if (shared && st.st_uid != 0)
      return found(S_ISLNK(st.st_mode) ? other_writer::link : other_writer::owner, next, st);
    // The route file's own directory, and the one holding the file a link there finally
    // names, take the run's new names: there a sticky directory others may write is theirs.
    // The directories of the links between only lead on.
    if (to_walk.empty() && end == path_end::file_of_any_owner && shared &&
        (!S_ISLNK(st.st_mode) || !named_directory_judged))
      return shared_by;
    if (to_walk.empty()) named_directory_judged = true;
    if (S_ISLNK(st.st_mode)) {
      if (st.st_uid != 0) return found(other_writer::link, next, st);
      if (++links > kMostLinks) return {};
      std::string target(kLongestPath, '\0');
      const ssize_t n = ::readlink(next.c_str(), target.data(), target.size());
      if (n <= 0 || static_cast<size_t>(n) == target.size()) return {};
      target.resize(static_cast<size_t>(n));
      put_in_front(to_walk, target);
      if (target.starts_with('/')) {
        at.assign(1, '/');  // not at = "/": GCC 12 warns falsely (-Wrestrict)
        shared = false;
      }
      continue;
    }
    const bool last = to_walk.empty();
    if (!S_ISDIR(st.st_mode)) {
      if (!last) return {};  // not a directory: the path leads nowhere
      // Only a regular file is read; anything else at the name fails its open.
      if (end == path_end::file_written_by_root_alone && S_ISREG(st.st_mode))
        if (others_writable who = writer_of(next, st); who.who != other_writer::none) return who;
      return {};
    }
    others_writable who = writer_of(next, st);
    const bool sticky_of_root = who.who != other_writer::owner && (st.st_mode & S_ISVTX) != 0 &&
                                !(last && end == path_end::directory);
    if (who.who != other_writer::none && !sticky_of_root) return who;
    shared = who.who != other_writer::none;
    shared_by = std::move(who);
    at = next;
  }
  return {};
}

}  // namespace platform
