#include "linesort/line_file.h"

namespace linesort {

std::optional<line_file> open_line_file(platform::disk& d, const std::string& host_path,
                                        dostext::open_mode mode, size_t capacity) {
  std::optional<dostext::text_stream> stream = dostext::open_stream(d, host_path, mode);
  if (!stream) return std::nullopt;
  return line_file{std::move(*stream), capacity};
}

}  // namespace linesort
