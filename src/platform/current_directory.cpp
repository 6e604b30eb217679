#include "platform/current_directory.h"

#include <unistd.h>

namespace platform {

std::string current_directory() {
  char here[4096];
  if (::getcwd(here, sizeof here) == nullptr) return ".";
  return here;
}

std::string from_anywhere(const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  std::string here = current_directory();
  if (here == ".") return path;
  if (path == ".") return here;
  if (here != "/") here += '/';
  return here + path;
}

}  // namespace platform
