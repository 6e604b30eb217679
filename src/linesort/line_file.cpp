#include "linesort/line_file.h"

namespace linesort {

std::optional<line_file> open_line_file(textio::disk& d, const std::string& host_path,
                                        textio::open_mode mode, size_t capacity) {
  std::optional<textio::text_stream> stream = textio::open_stream(d, host_path, mode);
  if (!stream) return std::nullopt;
  return line_file{std::move(*stream), capacity};
}

}  // namespace linesort
