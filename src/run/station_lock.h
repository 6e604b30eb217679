// One run per station at a time: the directory of the route file (where HROUTE.OLD goes),
// the directory of the file a symbolic link at HROUTE.SYS names and, with /S, the current
// directory (where the run files go) are locked before the route file is opened, and stay
// locked until the run returns.
#pragma once

#include "base/outcome.h"
#include "console/run_context.h"
#include "platform/dir_lock.h"
#include "platform/link_target.h"
#include "run/fbb_paths.h"

namespace run {

/// The directories of the station, each with every link on the way followed once, before any
/// of them is opened: that of HROUTE.SYS (or of the link there), where HROUTE.OLD goes, and
/// that of the route file itself.
struct resolved_dirs {
  platform::link_target backup_dir;
  platform::link_target route_dir;
};

/// Which of the station's directories the current directory is, as a run with /S found when
/// it locked them.
enum class current_is { other, route_dir, target_dir };

/// The locks a run holds; they go with it. Their open directories are the ones every later
/// step works in.
struct station_lock {
  platform::dir_lock route_dir;
  platform::dir_lock target_dir;
  platform::dir_lock sort_dir;    // the current directory, where the sort makes its run files
  bool run_files_locked = false;  // the current directory is locked, by one lock or the other
  current_is current = current_is::other;  // with /S; `other` without

  /// Where HROUTE.OLD goes.
  platform::dir_ref backup_directory() const { return &route_dir.directory; }
  /// Where the route file lies.
  platform::dir_ref route_file_directory() const {
    return target_dir.directory.valid() ? &target_dir.directory : &route_dir.directory;
  }
  /// Whether the run holds the lock of HROUTE.OLD's directory, and of the route file's: where
  /// it does not, every file the run makes there has a random name of its own.
  bool backup_directory_locked() const { return route_dir.outcome == platform::lock_outcome::held; }
  bool route_file_directory_locked() const {
    return (target_dir.directory.valid() ? target_dir : route_dir).outcome ==
           platform::lock_outcome::held;
  }
};

/// Locks the station's directories, each once and each opened following no link (every link
/// on the way was followed in `resolved`): the directory of `backup_host`, that of
/// `route_host` (the route file itself) and the current directory. Fails, changing nothing,
/// with the busy message when
/// another process holds a lock (the locked directory named on standard error), and with
/// the route file's read message when its directory cannot be opened or told apart from
/// HROUTE.SYS's, or the run file's write message when the current directory cannot be told
/// apart from them (the path and the system's answer on standard error). A directory whose file
/// system cannot lock (or a current directory that cannot be opened) is used without its
/// lock, and standard error says so.
base::outcome<station_lock> lock_station(const fbb_paths& paths, const resolved_dirs& resolved,
                                         bool sort_requested, const console::run_context& io);

/// Names on standard error, one line for each directory of the run that it holds no lock of,
/// what a run killed outright may have left there and no clearing deletes: the new files
/// beside HROUTE.SYS and HROUTE.OLD and, with /S, the run files in the current directory.
void name_unlocked_leftovers(const fbb_paths& paths, const station_lock& lock, bool sort_requested,
                             const console::run_context& io);

}  // namespace run
