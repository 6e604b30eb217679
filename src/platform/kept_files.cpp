#include "platform/kept_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/place_identity.h"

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

void kept_files::keep(disk& d, const std::string& path) {
  if (const place_look look = identify_path(d, path); look.found) kept.push_back(look.id);
}

sys_result remove_leftover(disk& d, const std::string& path) {
  return remove_leftover_at(d, nullptr, path);
}

sys_result remove_leftover_at(disk& d, dir_ref dir, const std::string& name) {
  struct stat st;
  // The name itself: a hard link of a kept file is that file.
  if (d.sys.fstatat(dir == nullptr ? AT_FDCWD : dir->fd(), name.c_str(), &st,
                    AT_SYMLINK_NOFOLLOW) == 0 &&
      std::find(kept.begin(), kept.end(), file_id{st.st_dev, st.st_ino}) != kept.end())
    return sys_result{EEXIST};
  return remove_at(d, dir, name);
}

}  // namespace platform
