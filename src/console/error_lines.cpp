#include "console/error_lines.h"

#include <unistd.h>

#include "console/texts.h"
#include "platform/current_directory.h"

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

void tell_failure(error_lines& errors, screen& out, const base::failure& f) {
  if (f.error_number != 0)
    tell(errors, out, texts::system_answer(platform::from_anywhere(f.host_path), f.error_number));
}

}  // namespace console
