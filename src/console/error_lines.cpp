#include "console/error_lines.h"

#include <algorithm>

#include "console/texts.h"
#include "platform/current_directory.h"
#include "platform/standard_streams.h"

namespace console {

namespace {

// The lines as standard error shows them: whatever a step put into them, no byte but the line
// ends acts on the terminal or starts a line. Their texts show paths so already, and this
// leaves them as they are.
std::string shown_lines(std::string_view lines) {
  std::string shown;
  shown.reserve(lines.size());
  while (!lines.empty()) {
    const size_t end = std::min(lines.find('\n'), lines.size());
    texts::append_shown_bytes(shown, lines.substr(0, end), texts::shown_as_text::controls);
    if (end == lines.size()) break;
    shown += '\n';
    lines.remove_prefix(end + 1);
  }
  return shown;
}

}  // namespace

void tell(error_lines& errors, screen& out, std::string_view line) {
  flush_console(out);
  const std::string shown = shown_lines(line);
  line = shown;
  if (errors.capture != nullptr) {
    errors.capture->append(line);
    return;
  }
  platform::write_fully(platform::kStandardError, line);
}

namespace {

// The path without "." components and the doubled "/" that leaves.
std::string without_dots(const std::string& path) {
  std::string kept = path.starts_with('/') ? "/" : "";
  size_t i = 0;
  while (i <= path.size()) {
    size_t end = path.find('/', i);
    if (end == std::string::npos) end = path.size();
    const std::string_view component(path.data() + i, end - i);
    if (!component.empty() && component != ".") {
      if (!kept.empty() && kept.back() != '/') kept += '/';
      kept.append(component);
    }
    i = end + 1;
  }
  return kept.empty() ? "." : kept;
}

}  // namespace

std::string from_anywhere(const std::string& host_path) {
  // A relative one (a run file, or a station file named without a drive) gets the current
  // directory in front.
  if (host_path.empty()) return host_path;
  if (host_path.front() == '/') return without_dots(host_path);
  std::string path = platform::current_directory();
  if (path == ".") return host_path;
  if (host_path == ".") return path;
  if (path != "/") path += '/';
  return without_dots(path + host_path);
}

void tell_failure(error_lines& errors, screen& out, const base::failure& f) {
  if (f.error_number != 0)
    tell(errors, out, texts::system_answer(from_anywhere(f.host_path), f.error_number));
}

}  // namespace console
