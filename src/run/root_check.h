// A run of root's works only where root alone can change things: the configuration file,
// and every directory it reads through or writes in, with the links on the way. A station
// that another user may change, or that the walk could not judge, is refused before anything
// is read from it or changed; -u with the station's user is the way to run over it. The same
// walk that judges the station's places gives every run, root's or not, what they resolve to.
#pragma once

#include <string>

#include "base/outcome.h"
#include "platform/disk.h"
#include "platform/place_walk.h"
#include "run/fbb_paths.h"

namespace run {

/// Whether the run is root's (its effective user), which the checks below are for.
bool runs_as_root();

/// Before the configuration file at `host` (named `shown` in messages) is read: fails with
/// the configuration's message, and on standard error who may change what, when another
/// user could change the file, a directory on its way or a link there, or what the walk
/// could not judge there.
base::status check_config_place(platform::disk& d, const std::string& shown,
                                const std::string& host);

/// The station's places, each walked once: the way to the route file (every directory and
/// link to it, the route file's own directory, where HROUTE.OLD goes, among them), the
/// report's directory and, with /S, the current directory.
struct station_places {
  platform::walked_place route;
  platform::walked_place report_dir;
  platform::walked_place current_dir;  // walked only with /S
};

/// Walks the station's places, judging them when `judging` (a run of root's).
station_places walk_station_places(platform::disk& d, const fbb_paths& paths, bool sort_requested,
                                   bool judging);

/// Before the station is locked or opened: the first place of `walked` (the route file's way,
/// then the report's directory, then with /S the current directory) another user could
/// change, or the walk could not judge, fails with the message of the step that uses it: the
/// route file's read message, the report's open message, or for the current directory the
/// sort's message for a run file it cannot write.
base::status check_station_places(const fbb_paths& paths, const station_places& walked,
                                  bool sort_requested);

}  // namespace run
