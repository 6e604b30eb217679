#include "console/error_lines.h"

#include <unistd.h>

#include "console/texts.h"

namespace console {

void tell(error_lines& errors, screen& out, std::string_view line) {
  flush_console(out);
  if (errors.capture != nullptr) {
    errors.capture->append(line);
    return;
  }
  while (!line.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
    if (n <= 0) return;
    line.remove_prefix(static_cast<size_t>(n));
  }
}

namespace {

// The host path as the operator can find it from anywhere: a relative one (a run file, or a
// station file named without a drive) with the current directory in front.
std::string from_anywhere(const std::string& host_path) {
  if (host_path.empty() || host_path.front() == '/') return host_path;
  char here[4096];
  if (::getcwd(here, sizeof here) == nullptr) return host_path;
  std::string path(here);
  if (host_path == ".") return path;
  if (path != "/") path += '/';
  return path + host_path;
}

}  // namespace

void tell_failure(error_lines& errors, screen& out, const base::failure& f) {
  if (f.error_number != 0)
    tell(errors, out, texts::system_answer(from_anywhere(f.host_path), f.error_number));
}

}  // namespace console
