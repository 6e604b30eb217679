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

/// The drive letter of a DOS path (upper case) when its variable VASKEL_DRIVE_X is unset or
/// empty, so that the drive is "/"; '\0' for a path on a mapped drive or without one.
char unmapped_drive(std::string_view dos_path);

}  // namespace dostext
