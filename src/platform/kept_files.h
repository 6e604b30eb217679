// Files a run keeps, which no clearing of leftovers deletes: the route file and its backup.
// Clearing what a run killed outright left goes by names, and a name can be made to stand
// for the route file (a link's target named like a leftover, a hard link); this is the
// second guard behind the run's refusal of such names.
#pragma once

#include <string>
#include <vector>

#include "platform/disk.h"

namespace platform {

/// The files kept while the guard lives; the run's only one. Kept files are looked up by
/// the file a name stands for (device and inode), never by the name.
class kept_files {
 public:
  kept_files();
  ~kept_files();
  kept_files(const kept_files&) = delete;
  kept_files& operator=(const kept_files&) = delete;
  /// Keeps the file `path` finally stands for, if there is one.
  void keep(disk& d, const std::string& path);
};

/// Deletes the leftover at `path` (never a directory; a link goes, never its target) unless
/// that name stands for a kept file, which stays: then EEXIST.
sys_result remove_leftover(disk& d, const std::string& path);
/// The same for the leftover `name` in the open directory `dir`.
sys_result remove_leftover_at(disk& d, dir_ref dir, const std::string& name);

}  // namespace platform
