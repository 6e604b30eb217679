// The station a run works on, as INIT.SRV or fbb.conf describes it.
#pragma once

#include <string>

#include "dostext/text_stream.h"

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

}  // namespace run
