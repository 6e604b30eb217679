/*
 * Tells places apart by the device and inode that stat reports, so hard links to one file are one
 * place too.
 */
#include "platform/place_identity.h"

#include <sys/stat.h>

namespace platform {

bool identify_path(const std::string& path, file_id& id) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  id = {st.st_dev, st.st_ino};
  return true;
}

bool same_place(const std::string& a, const std::string& b) {
  file_id first, second;
  // A path that cannot be looked up equals nothing, not even itself.
  return identify_path(a, first) && identify_path(b, second) && first == second;
}

}  // namespace platform
