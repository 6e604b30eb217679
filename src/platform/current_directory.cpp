/*
 * Wraps getcwd with a 4096-byte buffer; a path too long gives ".".
 */
#include "platform/current_directory.h"

#include <unistd.h>

namespace platform {

std::string current_directory() {
  char here[4096];
  if (::getcwd(here, sizeof here) == nullptr) return ".";
  return here;
}

}  // namespace platform
