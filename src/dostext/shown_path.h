// A file as the operator's messages show it and where it lies on the host: for a station of
// INIT.SRV the DOS path and the host path it resolves to, for one of fbb.conf the host path
// both times.
#pragma once

#include <string>

namespace dostext {

struct shown_path {
  std::string shown;
  std::string host;
};

}  // namespace dostext
