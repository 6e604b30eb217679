// Which configuration describes the station: the file named on the command line, else
// INIT.SRV beside the program, else the fbb.conf of a BBS that runs natively on Linux.
#pragma once

#include <string>

#include "base/outcome.h"
#include "platform/disk.h"
#include "platform/environment.h"
#include "run/init_srv.h"

namespace run {

/// Describes the station of the first place that applies: `config_file` when `config_given`
/// (read by the INIT.SRV rules when its name, letter case ignored, is INIT.SRV, else as
/// fbb.conf); INIT.SRV in the program's own directory whenever an entry of that name, letter
/// case ignored, stands there; the fbb.conf FBBCONF names, when it is set and not empty; the
/// first of the places `env` lists for fbb.conf that exists. DOS paths lie on the drives
/// `env` maps. With none, fails with the message for
/// the program directory's INIT.SRV and, on standard error, where it was looked for and
/// why there, the other places looked at, and the ways out. `config_used` learns the host
/// path of the configuration file read (or, with none, of the INIT.SRV looked for). With
/// `as_root`, the file chosen is read only when root alone can change it and the way to it;
/// otherwise the run fails with its message, and standard error says who could.
base::outcome<fbb_paths> choose_station(bool config_given, const std::string& config_file, int argc,
                                        char** argv, const platform::environment& env,
                                        platform::disk& d, std::string& config_used, bool as_root);

}  // namespace run
