// Finding the station's files: INIT.SRV beside the program names the directory of the route
// file (its 5th meaningful line) and the place of the report (its 14th).
#pragma once

#include <string>
#include <string_view>

#include "base/outcome.h"
#include "dostext/text_stream.h"
#include "platform/disk.h"
#include "platform/environment.h"

namespace run {

/// The station a run works on: the paths of its files as the messages show them (DOS text
/// for a station of INIT.SRV, the host path itself for one of fbb.conf) and where they lie on
/// the host, and what a Ctrl-Z in its route file means.
struct fbb_paths {
  std::string system_dir;   // the 5th line's first word, unchanged
  std::string route_path;   // system_dir + "HROUTE.SYS", upper-cased
  std::string backup_path;  // system_dir + "HROUTE.OLD", upper-cased
  std::string report_path;  // the 14th line's drive and directory + "VASKEL.RES", upper-cased
  std::string route_host;
  std::string backup_host;
  std::string report_host;
  dostext::ctrl_z route_ctrl_z = dostext::ctrl_z::ends_data;
};

/// The two entries the program takes from INIT.SRV.
struct fbb_config {
  std::string system_dir;
  std::string report_path;  // not yet upper-cased
};

/// The INIT.SRV path beside the program whose own path is given.
std::string config_path(std::string_view own_path);

/// Reads INIT.SRV from the program's directory, or fails with the message for it.
base::outcome<fbb_config> read_fbb_config(platform::disk& d,
                                          const platform::drive_directories& drives,
                                          std::string_view own_path);

/// Reads the INIT.SRV at `host`, named `shown` in its messages.
base::outcome<fbb_config> read_init_srv(platform::disk& d, const std::string& shown,
                                        const std::string& host);

/// Builds the run's paths from the configuration and resolves each on the host, once,
/// before anything on disk is changed.
fbb_paths derive_paths(platform::disk& d, const platform::drive_directories& drives,
                       const fbb_config& config);

}  // namespace run
