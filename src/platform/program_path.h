// The program's own path, whose directory holds the station's INIT.SRV.
#pragma once

#include <string>

namespace platform {

/// Argument 0 when it holds a slash (so a symbolic link in the station directory counts),
/// else the path of the running executable.
std::string program_path(int argc, char** argv);

}  // namespace platform
