/*
 * Looks up each variable once, testing for null before a string is made of it; only
 * `fbb_conf_places` is handed the null itself, which it takes to mean unset.
 */
#include "platform/environment.h"

#include <cstdlib>

#include "platform/fbb_conf_places.h"

namespace platform {

environment read_environment() {
  environment env;
  std::string variable = "VASKEL_DRIVE_A";
  for (size_t letter = 0; letter < env.drives.size(); ++letter) {
    // Only the last character changes: letter 3 makes VASKEL_DRIVE_D, kept in `drives[3]`.
    variable.back() = static_cast<char>('A' + letter);
    if (const char* mapped = std::getenv(variable.c_str()); mapped != nullptr)
      env.drives[letter] = mapped;
  }
  if (const char* fbbconf = std::getenv("FBBCONF"); fbbconf != nullptr) {
    env.fbbconf_set = true;
    env.fbbconf = fbbconf;
  }
  env.fbb_conf_places = fbb_conf_places(std::getenv("VASKEL_FBBCONF_PATH"));
  return env;
}

}  // namespace platform
