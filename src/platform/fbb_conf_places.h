// Where the Linux build of the BBS keeps its configuration file, fbb.conf, when the variable
// FBBCONF names none.
#pragma once

#include <string>
#include <vector>

namespace platform {

/// The places looked at for fbb.conf, in order: the colon-separated list `listed`, the
/// variable VASKEL_FBBCONF_PATH, when it is set (set but empty: no place at all), otherwise
/// the package's and the source build's usual places, /etc/ax25/fbb/fbb.conf,
/// /usr/local/etc/ax25/fbb/fbb.conf, /etc/ax25/fbb.conf and /usr/local/etc/ax25/fbb.conf.
std::vector<std::string> fbb_conf_places(const char* listed);

}  // namespace platform
