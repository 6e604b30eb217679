#include "linesort/line_file.h"

namespace linesort {

base::outcome<line_file> open_line_file(platform::disk& d, const std::string& host_path,
                                        size_t capacity) {
  dostext::text_stream stream = TRY(dostext::open_stream(d, host_path));
  return line_file{std::move(stream), capacity};
}

base::outcome<line_file> create_line_file(platform::disk& d, const std::string& host_path) {
  platform::remove_file(d, host_path);
  dostext::text_stream stream = TRY(dostext::create_stream(d, host_path));
  return line_file{std::move(stream), kSortLineCapacity};
}

}  // namespace linesort
