// A temporary file beside the file it will replace, under a name nobody can take from it
// beforehand, and the leftovers of such temporaries cleared. The directory need not be locked
// by the run: a temporary is held locked (flock) from just after its creation until it has
// been renamed, so a temporary that can be locked belongs to no live run.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/disk.h"

namespace platform {

/// A new temporary: its name, the file open for writing, and a second descriptor of it that
/// keeps it locked after the first is closed, until the temporary is renamed into place.
struct temp_file {
  std::string path;
  file_handle file;  // invalid on failure, with the system's answer
  file_handle hold;
};

/// Creates a new file `path` + ".%" + six random letters and digits, as mkstemp does: a name
/// that is taken is tried again with other letters (each try an operation of the fault
/// seam), so names planted beforehand never block it. `path` on failure.
temp_file create_temp_beside(disk& d, const std::string& path, mode_t mode);
/// `create_temp_beside` of the name `name` in `dir`; the temporary's `path` is its name there.
temp_file create_temp_at(disk& d, dir_ref dir, const std::string& name, mode_t mode);

/// Six random letters and digits, as a temporary's name ends in.
std::string random_letters();

/// Whether `name` (without its directory) is a temporary of `create_temp_beside` for the file
/// named `base`, or the process-numbered temporary ("base.%" and digits) of earlier versions.
bool is_temp_name(const std::string& name, const std::string& base);

/// Deletes the temporaries left beside `path` by runs that were killed: names as
/// `is_temp_name` has them that are symbolic links (the link itself goes), or regular files
/// that no live run holds locked. Never a directory or any other file, never through a link;
/// a name that cannot be looked at, opened or locked is left alone.
void remove_dead_temps(disk& d, const std::string& path);
/// `remove_dead_temps` beside the name `name` in `dir`.
void remove_dead_temps_at(disk& d, dir_ref dir, const std::string& name);

/// Whether a file written beside `path` may be renamed over it: yes unless a directory stands
/// there (EISDIR). Any other file in the way, a FIFO or a symbolic link among them, is
/// replaced by the rename without being opened or followed.
sys_result may_be_replaced(disk& d, const std::string& path);
sys_result may_be_replaced_at(disk& d, dir_ref dir, const std::string& name);

}  // namespace platform
