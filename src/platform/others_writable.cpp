#include "platform/others_writable.h"

#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <string_view>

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
  const size_t slash = directory.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : directory.substr(0, slash);
}

// Who besides root may write the entry, by its owner and mode.
other_writer writer_of(const struct stat& st) {
  if (st.st_uid != 0) return other_writer::owner;
  if ((st.st_mode & S_IWGRP) != 0 && st.st_gid != 0) return other_writer::group;
  if ((st.st_mode & S_IWOTH) != 0) return other_writer::everyone;
  return other_writer::none;
}

others_writable found(other_writer who, const std::string& place, const struct stat& st) {
  return {who, place, st.st_uid, st.st_gid};
}

}  // namespace

others_writable find_others_writable(const std::string& path, path_end end) {
  std::deque<std::string> to_walk;
  put_in_front(to_walk, path);
  if (!path.starts_with('/')) {
    const std::string here = current_directory();
    if (!here.starts_with('/')) return {};  // no way to tell where the path starts
    put_in_front(to_walk, here);
  }
  std::string at = "/";
  struct stat st;
  if (::lstat(at.c_str(), &st) != 0) return {};
  if (const other_writer who = writer_of(st); who != other_writer::none) return found(who, at, st);
  // Whether others may add entries to the directory `at` (a sticky one of root's): then only
  // root's own entries in it are root's alone.
  bool shared = false;
  int links = 0;
  while (!to_walk.empty()) {
    const std::string name = std::move(to_walk.front());
    to_walk.pop_front();
    if (name == "..") {
      // `at` holds no link, so its parent is the one its text names; that parent was
      // judged on the way here.
      at = parent_of(at);
      if (::lstat(at.c_str(), &st) != 0) return {};
      shared = writer_of(st) != other_writer::none;
      continue;
    }
    const std::string next = joined(at, name);
    if (::lstat(next.c_str(), &st) != 0) return {};
    if (shared && st.st_uid != 0)
      return found(S_ISLNK(st.st_mode) ? other_writer::link : other_writer::owner, next, st);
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
        if (const other_writer who = writer_of(st); who != other_writer::none)
          return found(who, next, st);
      return {};
    }
    const other_writer who = writer_of(st);
    const bool sticky_of_root = who != other_writer::owner && (st.st_mode & S_ISVTX) != 0;
    if (who != other_writer::none && !sticky_of_root) return found(who, next, st);
    shared = who != other_writer::none;
    at = next;
  }
  return {};
}

}  // namespace platform
