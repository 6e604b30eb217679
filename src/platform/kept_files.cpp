#include "platform/kept_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace platform {

namespace {
// The files the living guard keeps: a few at most.
std::vector<file_id> kept;
}  // namespace

kept_files::kept_files() {
  kept.clear();
}

kept_files::~kept_files() {
  kept.clear();
}

void kept_files::keep(const file_id& id) {
  kept.push_back(id);
}

sys_result remove_leftover(disk& d, const std::string& path) {
  return remove_leftover_at(d, nullptr, path);
}

sys_result remove_leftover_at(disk& d, dir_ref dir, const std::string& name) {
  // The name itself: a hard link of a kept file is that file. A name whose file could not be
  // told might stand for a kept one, and stays; nothing at the name leaves nothing to delete.
  if (injected_fault(d)) return sys_result{errno};
  struct stat st;
  if (d.sys.fstatat(dir == nullptr ? AT_FDCWD : dir->fd(), name.c_str(), &st,
                    AT_SYMLINK_NOFOLLOW) != 0)
    return sys_result{errno};
  if (std::find(kept.begin(), kept.end(), file_id{st.st_dev, st.st_ino}) != kept.end())
    return sys_result{EEXIST};
  return remove_at(d, dir, name);
}

}  // namespace platform
