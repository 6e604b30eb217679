// INIT.SRV, the configuration of a DOS-layout station, beside the program: its 5th meaningful
// line names the directory of the route file, its 14th the place of the report.
#pragma once

#include <string>
#include <string_view>

#include "base/outcome.h"
#include "platform/disk.h"
#include "platform/environment.h"
#include "run/fbb_paths.h"

namespace run {

/// The two entries the program takes from INIT.SRV.
struct fbb_config {
  std::string system_dir;
  std::string report_path;  // not yet upper-cased
};

/// The INIT.SRV path beside the program whose own path is given.
std::string config_path(std::string_view own_path);

/// Reads the INIT.SRV at `host`, named `shown` in its messages, or fails with the message for
/// it ("Spiacente non riesco ad aprire %s\a\n").
base::outcome<fbb_config> read_fbb_config(platform::disk& d, const std::string& shown,
                                          const std::string& host);

/// Builds the run's paths from the configuration and resolves each on the host, once,
/// before anything on disk is changed.
fbb_paths derive_paths(platform::disk& d, const platform::drive_directories& drives,
                       const fbb_config& config);

}  // namespace run
