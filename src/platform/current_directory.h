// The current directory, where the sort's run files are made and against which a relative
// path is shown from anywhere.
#pragma once

#include <string>

namespace platform {

/// The host path of the current directory; "." when it cannot be had.
std::string current_directory();

}  // namespace platform
