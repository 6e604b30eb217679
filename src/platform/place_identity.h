// Which file or directory a path stands for, to tell when two paths are one place.
#pragma once

#include <string>

#include "platform/disk.h"

namespace platform {

/// The file `path` finally stands for, following symbolic links: false when there is none.
bool identify_path(const std::string& path, file_id& id);

/// Whether the two paths stand for one existing file or directory, links followed.
bool same_place(const std::string& a, const std::string& b);

}  // namespace platform
