// A route file that is one of the run's own scratch files, or another file of the station,
// by its final name: the run would delete it as a leftover, or overwrite it, and lose it.
#pragma once

#include <string>

#include "base/outcome.h"
#include "platform/disk.h"
#include "run/fbb_paths.h"

namespace run {

/// Refuses, before anything is locked or changed, the route file `final_route` (the file
/// the name `paths.route.host` finally stands for) when its name in its directory is one the
/// run clears there: the new file of HROUTE.OLD or of HROUTE.SYS beside their names
/// ("HROUTE.OLD.%new", "HROUTE.SYS.%new"), a temporary of the report ("VASKEL.RES.%" and its
/// random part or digits), with /S a run file in the current directory ("%tmp" and digits);
/// or when it is the report or the configuration file at `config_host` (the same file by
/// device and inode). Fails with the route file's read message, and standard error says why.
base::status check_route_name(platform::disk& d, const fbb_paths& paths,
                              const std::string& final_route, const std::string& config_host,
                              bool sort_requested);

}  // namespace run
