#include "platform/program_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <string_view>
#include <vector>

namespace platform {

std::string program_path(disk& d, int argc, char** argv) {
  if (argc > 0 && argv[0] != nullptr && std::string_view(argv[0]).find('/') != std::string::npos)
    return argv[0];
  std::vector<char> target(4096);
  for (;;) {
    const ssize_t n = d.sys.readlinkat(AT_FDCWD, "/proc/self/exe", target.data(), target.size());
    if (n < 0) return argc > 0 && argv[0] != nullptr ? argv[0] : "";
    if (static_cast<size_t>(n) < target.size()) return std::string(target.data(), n);
    target.resize(target.size() * 2);
  }
}

}  // namespace platform
