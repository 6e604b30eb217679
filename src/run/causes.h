// The one table from a failure's cause to what the operator is told: the console's text and
// the line on standard error.
#pragma once

#include <string>
#include <string_view>

#include "base/outcome.h"
#include "platform/replacement.h"

namespace run {

/// The failure with the texts its cause calls for; one that carries its texts already
/// (`failed_step::none`) as it is. A run file the current directory would not take (no
/// right, a read-only or full file system) has standard error name the directory instead of
/// the system's answer about the file, since the run file's own name reads like a path.
base::failure told(base::failure f);

/// The new file a failed replacement was to put in place.
enum class replaced { route_file, report };

/// The failure of a replacement of `what` at the step `r` names, with its texts: `shown` is
/// the target as the console shows it, `new_host` the new file's host path and `target_host`
/// the target's. The making, the owner and the sync fail on the new file, the directory's
/// sync on the target's directory, the rest on the target; a route file that changed ends
/// the run with its own message, and one the check could not look at with the route file's
/// read message.
base::failure told_replacement(replaced what, const platform::replace_outcome& r,
                               std::string_view shown, const std::string& new_host,
                               const std::string& target_host);

/// The failure of the backup's making at the step `r` names, without a message: the making,
/// the owner and the sync fail on the new file `new_host`, the directory's sync on the
/// backup's directory, the rest (the second name, the rename) on the backup `backup_host`.
base::failure told_backup(const platform::replace_outcome& r, const std::string& new_host,
                          const std::string& backup_host);

}  // namespace run
