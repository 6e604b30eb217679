// Which file or directory a path stands for, to tell when two paths are one place.
#pragma once

#include <string>

#include "platform/disk.h"

namespace platform {

/// What a look at the file a path finally stands for found: that file, nothing (no file
/// there, a name on the way that is none or no directory, links that loop), or a look that
/// failed, with
/// the place where it stopped and the system's answer.
struct place_look {
  bool found = false;
  file_id id;
  int error = 0;      // could not look: the system's answer
  std::string place;  // where the look that failed stopped
};

/// The file `path` finally stands for, every symbolic link followed by the place walk.
place_look identify_path(disk& d, const std::string& path);

/// Whether two paths stand for one file or directory, links followed: `same`, or `error`
/// and `place` of the first look that failed (the second path is not looked at when nothing
/// stands at the first).
struct place_match {
  bool same = false;
  int error = 0;
  std::string place;
};
place_match same_place(disk& d, const std::string& a, const std::string& b);

}  // namespace platform
