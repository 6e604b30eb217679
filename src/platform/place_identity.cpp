#include "platform/place_identity.h"

#include <cerrno>

#include "platform/place_walk.h"

namespace platform {

place_look identify_path(disk& d, const std::string& path) {
  const walked_place walked = walk_place(d, path, path_end::file_of_any_owner, false);
  const link_target& found = walked.final_file;
  // The walk stopping on the way leaves its answer with the final directory. A name missing,
  // one on the way that is no directory, and links that loop stand for no file at all.
  const int error = found.error != 0 ? found.error : walked.final_directory.error;
  if (error == ENOENT || error == ENOTDIR || error == ELOOP) return {};
  if (error != 0) return {false, {}, error, walked.final_directory.path};
  if (found.id == file_id{}) return {};
  return {true, found.id, 0, {}};
}

place_match same_place(disk& d, const std::string& a, const std::string& b) {
  const place_look first = identify_path(d, a);
  if (first.error != 0) return {false, first.error, first.place};
  if (!first.found) return {};
  const place_look second = identify_path(d, b);
  if (second.error != 0) return {false, second.error, second.place};
  return {second.found && first.id == second.id, 0, {}};
}

}  // namespace platform
