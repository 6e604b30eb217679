// A text stream paired with its own line buffer. The source of the sort is read in pieces of
// at most 1023 bytes; a run file holds such pieces, each ending in its own LF or in the line
// end put after it so that it never runs together with the next, so its lines have at most
// 1024 bytes and are read back whole.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "base/outcome.h"
#include "dostext/text_stream.h"
#include "linesort/run_queue.h"

namespace linesort {

inline constexpr size_t kSortLineCapacity = 1024;
inline constexpr size_t kRunLineCapacity = kSortLineCapacity + 1;

struct line_file {
  line_file(dostext::text_stream s, size_t capacity) : stream(std::move(s)), line(capacity) {}
  dostext::text_stream stream;
  dostext::line_buffer line;
};

/// Opens an existing line file for reading lines of at most capacity - 1 bytes. On failure,
/// its host path and the system's answer, without a message.
base::outcome<line_file> open_line_file(platform::disk& d, const std::string& host_path,
                                        size_t capacity = kSortLineCapacity);

/// Opens a run file this sort made, for reading its lines back: only the very file it made,
/// never another put at its name since (a symbolic link, a FIFO, any other file). On
/// failure, its name and the system's answer, without a message.
base::outcome<line_file> open_run_file(platform::disk& d, const run_file& run, size_t capacity);

/// Makes the run file `run` names new for writing, readable and writable by its owner only,
/// and learns which file it is. A name that is taken is deleted and made again: whatever was
/// planted at the name goes, never what a link there points to.
base::outcome<line_file> create_run_file(platform::disk& d, run_file& run);

}  // namespace linesort
