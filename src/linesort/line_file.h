// A text stream paired with its own 1024-byte line buffer: every line read through it is a
// piece of at most 1023 bytes.
#pragma once

#include <optional>
#include <string>

#include "textio/text_stream.h"

namespace linesort {

inline constexpr size_t kSortLineCapacity = 1024;

struct line_file {
  textio::text_stream stream;
  textio::line_buffer line{kSortLineCapacity};
};

/// Opens a line file as DOS text for reading or writing; nothing on failure.
std::optional<line_file> open_line_file(textio::disk& d, const std::string& host_path,
                                        textio::open_mode mode);

}  // namespace linesort
