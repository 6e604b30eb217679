// The program's own path, whose directory holds the station's INIT.SRV.
#pragma once

#include <string>

#include "platform/disk.h"

namespace platform {

/// Argument 0 when it holds a slash (so a symbolic link in the station directory counts),
/// else the path of the running executable, read through the disk's table (a look, not an
/// operation of the fault seam: where it cannot be read, argument 0 is taken as it is).
std::string program_path(disk& d, int argc, char** argv);

}  // namespace platform
