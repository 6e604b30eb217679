#include "linesort/line_file.h"

#include <cerrno>

namespace linesort {

base::outcome<line_file> open_line_file(platform::disk& d, const std::string& host_path,
                                        size_t capacity) {
  dostext::text_stream stream = TRY(dostext::open_stream(d, host_path));
  return line_file{std::move(stream), capacity};
}

base::outcome<line_file> create_line_file(platform::disk& d, const std::string& host_path) {
  base::outcome<dostext::text_stream> made = dostext::create_stream(d, host_path);
  if (!made.ok() && made.error().error_number == EEXIST) {
    // Only a name that is taken is deleted: a sort of many runs spends no call on the others.
    platform::remove_file(d, host_path);
    made = dostext::create_stream(d, host_path);
  }
  if (!made.ok()) return std::move(made.error());
  return line_file{std::move(made.value()), kSortLineCapacity};
}

}  // namespace linesort
