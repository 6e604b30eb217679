// Files a run keeps, which no clearing of leftovers deletes: the route file and its backup,
// and the new route file once it is in place. Clearing what a run killed outright left goes
// by names, and a name can be made to stand for the route file (a link's target named like a
// leftover, a hard link); this is the second guard behind the run's refusal of such names.
// Each kept file is given by the id the run already holds for it (the route file it opened,
// the backup copy or the new route file it made), never looked up again by a path.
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
  /// Keeps the file `id`.
  void keep(const file_id& id);
};

/// Deletes the leftover at `path` (never a directory; a link goes, never its target) unless
/// that name stands for a kept file, which stays: then EEXIST. The look at the name is an
/// operation of the disk; when it fails, the name stays and the system's answer is given
/// (ENOENT: nothing there, so nothing to delete).
sys_result remove_leftover(disk& d, const std::string& path);
/// The same for the leftover `name` in the open directory `dir`.
sys_result remove_leftover_at(disk& d, dir_ref dir, const std::string& name);

}  // namespace platform
