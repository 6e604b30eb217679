// The one table from a failure's cause to what the operator is told: the console's text and
// the line on standard error.
#pragma once

#include "base/outcome.h"

namespace run {

/// The failure with the texts its cause calls for; one that carries its texts already
/// (`failed_step::none`) as it is. A run file the current directory would not take (no
/// right, a read-only or full file system) has standard error name the directory instead of
/// the system's answer about the file, since the run file's own name reads like a path.
base::failure told(base::failure f);

}  // namespace run
