// The current directory, where the sort's run files are made and against which a relative
// path is shown from anywhere.
#pragma once

#include <string>

#include "platform/disk.h"

namespace platform {

/// The host path of the current directory; "." when it cannot be had. Asked through the
/// system's own table, as a look that is no operation of a run: for the paths the messages
/// show.
std::string current_directory();
/// The same, asked through the run's disk as one of its operations: for the walk that
/// resolves a relative path.
std::string current_directory(disk& d);

}  // namespace platform
