// The environment variables the program reads, taken once at the start of a run into the
// run's input: the directories of the DOS drives, the fbb.conf FBBCONF names, and the places
// looked at for fbb.conf when it names none.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace platform {

/// The directory the variable VASKEL_DRIVE_A to VASKEL_DRIVE_Z names for each drive letter,
/// from A on: empty when the variable is unset or empty.
using drive_directories = std::array<std::string, 26>;

struct environment {
  drive_directories drives;
  bool fbbconf_set = false;  // FBBCONF is set, empty or not
  std::string fbbconf;
  std::vector<std::string> fbb_conf_places;  // as fbb_conf_places gives them
};

/// The variables as they stand now.
environment read_environment();

}  // namespace platform
