// Where a DOS path lies on this Linux host. A drive "X:" is the directory named by the
// environment variable VASKEL_DRIVE_X, or "/" when that is unset; a path without a drive is
// relative to the current directory. Each component matches an existing entry with letter
// case ignored, so a station whose files are named in lower case is found. Every look at a
// name and every directory listed goes through the disk, so that its fault seam reaches them:
// a look that fails counts as nothing there, a listing that fails as no entry matching.
#pragma once

#include <string>
#include <string_view>

#include "platform/disk.h"
#include "platform/environment.h"

namespace dostext {

/// The host path of a DOS path, resolved against the directory entries as they stand now,
/// with the drives mapped as `drives` says.
std::string host_path(platform::disk& d, const platform::drive_directories& drives,
                      std::string_view dos_path);

/// The host path of the file `name` in the host directory `directory` (empty: the current
/// directory; a final "/" may be there or not): the name as written when an entry of that name
/// exists, else the entry equal to it with letter case ignored (the first in byte order), else
/// the name as written.
std::string entry_named(platform::disk& d, const std::string& directory, std::string_view name);

/// The drive letter of a DOS path (upper case) when `drives` maps it to no directory (its
/// variable VASKEL_DRIVE_X unset or empty), so that the drive is "/"; '\0' for a path on a
/// mapped drive or without one.
char unmapped_drive(const platform::drive_directories& drives, std::string_view dos_path);

}  // namespace dostext
