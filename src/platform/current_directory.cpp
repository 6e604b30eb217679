/*
 * Both lookups share one getcwd helper, differing in call table and fault injection.
 */
#include "platform/current_directory.h"

namespace platform {

namespace {

std::string asked(const system_calls& sys) {
  char here[4096];
  // A path over 4095 bytes leaves no room for its NUL and also gives ".".
  if (sys.getcwd(here, sizeof here) == nullptr) return ".";
  return here;
}

}  // namespace

std::string current_directory() {
  static const system_calls sys = linux_system_calls();
  return asked(sys);
}

std::string current_directory(disk& d) {
  if (injected_fault(d)) return ".";
  return asked(d.sys);
}

}  // namespace platform
