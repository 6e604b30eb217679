// A run of root's works only where root alone can change things: the configuration file,
// and every directory it reads through or writes in, with the links on the way. A station
// that another user may change is refused before anything is read from it or changed; -u
// with that user is the way to run over it.
#pragma once

#include <string>

#include "base/outcome.h"
#include "run/fbb_paths.h"

namespace run {

/// Whether the run is root's (its effective user), which the checks below are for.
bool runs_as_root();

/// Before the configuration file at `host` (named `shown` in messages) is read: fails with
/// the configuration's message, and on standard error who may change what, when another
/// user could change the file, a directory on its way or a link there.
base::status check_config_place(const std::string& shown, const std::string& host);

/// Before the station is locked or opened: the way to the route file (every directory and
/// link to it, the route file's own directory, where HROUTE.OLD goes, among them), then the
/// report's directory, then with /S the current directory. The first place another user
/// could change fails with the message of the step that uses it: the route file's read
/// message, the report's open message, or for the current directory the sort's message for a
/// run file it cannot write.
base::status check_station_places(const fbb_paths& paths, bool sort_requested);

}  // namespace run
