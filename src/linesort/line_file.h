// A text stream paired with its own line buffer. The source of the sort is read in pieces of
// at most 1023 bytes; a run file holds such pieces, each ending in its own LF or in the line
// end put after it so that it never runs together with the next, so its lines have at most
// 1024 bytes and are read back whole.
#pragma once

#include <optional>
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

/// Makes the sort's next run file new, as `create_run_file` does: named "%tmp" and the counter
/// where the current directory is locked; with `random_name`, where it is not, "%tmp" and six
/// random letters and digits, made only under a name nothing stands at (another is tried
/// where one is taken), so no other run's file is ever deleted or taken.
base::outcome<line_file> make_run_file(platform::disk& d, int64_t& run_counter, bool random_name,
                                       run_file& run);

/// The first run file of a sort, made before anything of the station changes so that a
/// current directory that takes no run file ends the run while nothing is lost. It is deleted
/// when it goes, unless the sort took it over.
struct first_run {
  first_run(platform::disk& d, run_file made, line_file opened)
      : disk(&d), run(std::move(made)), file(std::move(opened)) {}
  first_run(first_run&& other) noexcept;
  first_run& operator=(first_run&&) = delete;
  first_run(const first_run&) = delete;
  first_run& operator=(const first_run&) = delete;
  ~first_run();

  platform::disk* disk;
  run_file run;
  std::optional<line_file> file;  // empty once the sort took it
};

/// Makes the sort's first run file, as `make_run_file` does. On failure, the run file's name
/// and the system's answer, without a message.
base::outcome<first_run> make_first_run(platform::disk& d, int64_t& run_counter, bool random_name);

}  // namespace linesort
