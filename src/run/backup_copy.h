// HROUTE.OLD as a byte copy of the route file, where the route file cannot have a second
// name: a file system without hard links, a second name refused to this user, or HROUTE.OLD
// on another file system than the file a symbolic link at HROUTE.SYS names.
#pragma once

#include <string>

#include "base/outcome.h"
#include "platform/disk.h"

namespace run {

/// Copies every byte of the open route file `route` (at `route_host`), from its start, into
/// a new file "HROUTE.OLD.%new" beside the backup in `backup_dir` (where that directory is not
/// locked, "HROUTE.OLD.%" and six random letters and digits), its holes kept as holes
/// (the copy takes no more disk blocks than the route file), with the route file's
/// mode and, as root, owner, brings it to stable storage, gives it the backup's name, which
/// must be free, while the new file's name still names it, and syncs that directory. The
/// route file is left alone. Yields which file the copy is. On failure the new file is
/// deleted, and the failure names the host path and the system's answer, without a message.
base::outcome<platform::file_id> copy_backup(const platform::file_handle& route,
                                             const std::string& route_host,
                                             platform::dir_ref backup_dir, bool backup_locked,
                                             const std::string& backup_host, platform::disk& d);

}  // namespace run
