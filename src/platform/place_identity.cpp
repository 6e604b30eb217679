#include "platform/place_identity.h"

#include "platform/place_walk.h"

namespace platform {

bool identify_path(disk& d, const std::string& path, file_id& id) {
  const walked_place walked = walk_place(d, path, path_end::file_of_any_owner, false);
  const link_target& found = walked.final_file;
  if (found.error != 0 || found.id == file_id{}) return false;
  id = found.id;
  return true;
}

bool same_place(disk& d, const std::string& a, const std::string& b) {
  file_id first, second;
  return identify_path(d, a, first) && identify_path(d, b, second) && first == second;
}

}  // namespace platform
