// One run per station at a time: the directory of the route file (where HROUTE.OLD goes),
// the directory of the file a symbolic link at HROUTE.SYS names and, with /S, the current
// directory (where the run files go) are locked before the route file is opened, and stay
// locked until the run returns.
#pragma once

#include "base/outcome.h"
#include "console/console.h"
#include "console/error_lines.h"
#include "platform/dir_lock.h"
#include "run/fbb_paths.h"

namespace run {

/// The locks a run holds; they go with it.
struct station_lock {
  platform::dir_lock route_dir;
  platform::dir_lock target_dir;
  platform::dir_lock sort_dir;    // the current directory, where the sort makes its run files
  bool run_files_locked = false;  // the current directory is locked, by one lock or the other
};

/// Locks the station's directories, each once: the directory of `backup_host`, that of
/// `route_host` (the route file itself) and the current directory. Fails, changing nothing,
/// with the busy message when
/// another process holds a lock (the locked directory named on standard error), and with
/// the route file's read message when its directory cannot be opened. A directory whose file
/// system cannot lock (or a current directory that cannot be opened) is used without its
/// lock, and standard error says so.
base::outcome<station_lock> lock_station(const fbb_paths& paths, bool sort_requested,
                                         console::screen& out, console::error_lines& errors,
                                         platform::disk& d);

}  // namespace run
