// A path as the walk of the run resolved it (platform/place_walk.h): a station may keep its
// route file elsewhere and link it in, and its directories are reached through links.
#pragma once

#include <string>

#include "platform/disk.h"

namespace platform {

/// A resolved path, or the system's answer when it cannot be had; and which file or
/// directory stood there as the walk looked at it (all zero where nothing stood there), so
/// that what is opened later can be checked to be that one.
struct link_target {
  std::string path;
  int error = 0;
  file_id id = {};
};

}  // namespace platform
