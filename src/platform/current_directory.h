// The current directory, where the sort's run files are made.
#pragma once

#include <string>

namespace platform {

/// The host path of the current directory; "." when it cannot be had.
std::string current_directory();

/// `path` as the operator can find it from anywhere: a relative one with the current
/// directory in front ("." is the current directory itself).
std::string from_anywhere(const std::string& path);

}  // namespace platform
