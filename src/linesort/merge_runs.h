// Merging two sorted runs into one, a stretch of lines at a time.
#pragma once

#include <cstdint>
#include <string_view>

#include "linesort/line_file.h"

namespace linesort {

enum class merge_end {
  done,
  failed,   // a write to the output failed, or a run could not be read to its end
  stretch,  // a stretch of lines written: the merge goes on with the next call
};

/// Where a merge stands between two stretches: the line each run is at.
struct merge_state {
  std::string_view line_a;
  std::string_view line_b;
  uint64_t key_a = 0;
  uint64_t key_b = 0;
  bool started = false;
  bool have_a = false;
  bool have_b = false;
  bool paused = false;
  uint32_t written = 0;
};

/// Merges runs `a` and `b` into `m`, on equal lines b's first, from where `at` stands: to the
/// end, or through the next stretch of lines while both runs still have lines.
merge_end merge_runs(merge_state& at, line_file& a, line_file& b, line_file& m);

}  // namespace linesort
