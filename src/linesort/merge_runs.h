// Merging two sorted runs into one.
#pragma once

#include "linesort/line_file.h"

namespace linesort {

enum class merge_end {
  done,
  failed,       // a write to the output failed, or a run could not be read to its end
  interrupted,  // an interruption was recorded: the output is incomplete
};

/// Merges runs `a` and `b` into `m`; on equal lines b's goes first.
merge_end merge_runs(line_file& a, line_file& b, line_file& m);

}  // namespace linesort
