// The program's own path, whose directory holds the station's INIT.SRV.
#pragma once

#include <string>

#include "platform/disk.h"

namespace platform {

/// Where Linux names the running program's executable.
inline constexpr const char* kOwnExecutable = "/proc/self/exe";

/// Sets `path` to argument 0 when it holds a slash (so a symbolic link in the station
/// directory counts), else to the path of the running executable, read from /proc/self/exe
/// through the disk's table (one operation of the fault seam). A system without /proc (the
/// read answers ENOENT) has no such path to give: argument 0 is taken as it is, as the
/// program always has there. Any other failure of the read is the system's answer, and
/// `path` is left alone: a run that took argument 0 then would look for its configuration
/// in another directory than its own.
sys_result program_path(disk& d, int argc, char** argv, std::string& path);

}  // namespace platform
