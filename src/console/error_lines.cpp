#include "console/error_lines.h"

#include "console/texts.h"
#include "platform/current_directory.h"
#include "platform/standard_streams.h"

namespace console {

void tell(error_lines& errors, screen& out, std::string_view line) {
  flush_console(out);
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
