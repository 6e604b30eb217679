// The current directory, where the sort's run files are made.
#pragma once

#include <string>

namespace platform {

/// The host path of the current directory; "." when it cannot be had.
std::string current_directory();

}  // namespace platform
