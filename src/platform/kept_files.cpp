#include "platform/kept_files.h"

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

void kept_files::keep(const std::string& path) {
  file_id id;
  if (identify_path(path, id)) kept.push_back(id);
}

sys_result remove_leftover(disk& d, const std::string& path) {
  struct stat st;
  // The name itself: a hard link of a kept file is that file.
  if (::lstat(path.c_str(), &st) == 0 &&
      std::find(kept.begin(), kept.end(), file_id{st.st_dev, st.st_ino}) != kept.end())
    return sys_result{EEXIST};
  return remove_file(d, path);
}

}  // namespace platform
