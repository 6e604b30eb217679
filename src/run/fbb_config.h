// Finding the station's files: INIT.SRV beside the program names the directory of the route
// file (its 5th meaningful line) and the place of the report (its 14th).
#pragma once

#include <string>
#include <string_view>

#include "base/outcome.h"
#include "platform/disk.h"

namespace run {

/// The paths of a run: as the messages show them (DOS text) and where they lie on the host.
struct fbb_paths {
  std::string system_dir;   // the 5th line's first word, unchanged
  std::string route_path;   // system_dir + "HROUTE.SYS", upper-cased
  std::string backup_path;  // system_dir + "HROUTE.OLD", upper-cased
  std::string report_path;  // the 14th line's drive and directory + "VASKEL.RES", upper-cased
  std::string route_host;
  std::string backup_host;
  std::string report_host;
};

/// The two entries the program takes from INIT.SRV.
struct fbb_config {
  std::string system_dir;
  std::string report_path;  // not yet upper-cased
};

/// The INIT.SRV path beside the program whose own path is given.
std::string config_path(std::string_view own_path);

/// Reads INIT.SRV from the program's directory, or fails with the message for it.
base::outcome<fbb_config> read_fbb_config(platform::disk& d, std::string_view own_path);

/// Builds the run's paths from the configuration and resolves each on the host, once,
/// before anything on disk is changed.
fbb_paths derive_paths(const fbb_config& config);

}  // namespace run
