/*
 * Cuts a colon-separated list into its parts, in order and without the empty ones, or gives four
 * fixed places for a null list.
 */
#include "platform/fbb_conf_places.h"

#include <string_view>

namespace platform {

std::vector<std::string> fbb_conf_places(const char* listed) {
  if (listed == nullptr)
    return {"/etc/ax25/fbb/fbb.conf", "/usr/local/etc/ax25/fbb/fbb.conf", "/etc/ax25/fbb.conf",
            "/usr/local/etc/ax25/fbb.conf"};
  std::vector<std::string> places;
  std::string_view rest(listed);
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    const std::string_view place = rest.substr(0, colon);
    if (!place.empty()) places.emplace_back(place);
    // The last part has no colon behind it; going on, `npos + 1` would wrap to 0 and the loop
    // would never end.
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return places;
}

}  // namespace platform
