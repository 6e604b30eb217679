// Which file or directory a path stands for, to tell when two paths are one place.
#pragma once

#include <string>

#include "platform/disk.h"

namespace platform {

/// The file `path` finally stands for, every symbolic link followed by the place walk: false
/// when there is none, or the walk could not reach it.
bool identify_path(disk& d, const std::string& path, file_id& id);

/// Whether the two paths stand for one existing file or directory, links followed.
bool same_place(disk& d, const std::string& a, const std::string& b);

}  // namespace platform
