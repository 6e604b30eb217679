// Where a DOS path lies on this Linux host. A drive "X:" is the directory named by the
// environment variable VASKEL_DRIVE_X, or "/" when that is unset; a path without a drive is
// relative to the current directory. Each component matches an existing entry with letter
// case ignored, so a station whose files are named in lower case is found.
#pragma once

#include <string>
#include <string_view>

namespace dostext {

/// The host path of a DOS path, resolved against the directory entries as they stand now.
std::string host_path(std::string_view dos_path);

/// The host path of the file `name` in the host directory `directory` (empty: the current
/// directory; a final "/" may be there or not): the name as written when an entry of that name
/// exists, else the entry equal to it with letter case ignored (the first in byte order), else
/// the name as written.
std::string entry_named(const std::string& directory, std::string_view name);

/// The drive letter of a DOS path (upper case) when its variable VASKEL_DRIVE_X is unset or
/// empty, so that the drive is "/"; '\0' for a path on a mapped drive or without one.
char unmapped_drive(std::string_view dos_path);

}  // namespace dostext
