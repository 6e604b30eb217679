/*
 * Finds the path the running program was started from. Argument 0 with a slash settles it before
 * any system call; otherwise the kernel's link is read into a buffer that doubles until the answer
 * fits.
 */
#include "platform/program_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <string_view>
#include <vector>

namespace platform {

sys_result program_path(disk& d, int argc, char** argv, std::string& path) {
  const bool named = argc > 0 && argv[0] != nullptr;
  if (named && std::string_view(argv[0]).find('/') != std::string::npos) {
    path = argv[0];
    return {};
  }
  if (injected_fault(d)) return sys_result{errno};
  std::vector<char> target(4096);
  for (;;) {
    const ssize_t n = d.sys.readlinkat(AT_FDCWD, kOwnExecutable, target.data(), target.size());
    if (n < 0 && errno == ENOENT) {
      // No /proc: argument 0 is all there is.
      path = named ? argv[0] : "";
      return {};
    }
    if (n < 0) return sys_result{errno};
    // readlinkat cuts a long path without an error, so a full buffer may hold a cut one: 4096
    // bytes back from 4096 are read again with 8192.
    if (static_cast<size_t>(n) < target.size()) {
      path.assign(target.data(), static_cast<size_t>(n));
      return {};
    }
    target.resize(target.size() * 2);
  }
}

}  // namespace platform
