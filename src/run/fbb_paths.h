// The station a run works on, as INIT.SRV or fbb.conf describes it.
#pragma once

#include <string>

#include "dostext/shown_path.h"

namespace run {

/// The station a run works on: each of its files as the messages show it (DOS text for a
/// station of INIT.SRV, the host path itself for one of fbb.conf) and where it lies on the
/// host. Shown for a station of INIT.SRV:
///   route   system_dir + "HROUTE.SYS", upper-cased
///   backup  system_dir + "HROUTE.OLD", upper-cased
///   report  the 14th line's drive and directory + "VASKEL.RES", upper-cased
struct fbb_paths {
  std::string system_dir;  // INIT.SRV's 5th line's first word, unchanged; fbb.conf's data
  dostext::shown_path route;
  dostext::shown_path backup;
  dostext::shown_path report;
};

}  // namespace run
