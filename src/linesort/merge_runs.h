// Merging two sorted runs into one.
#pragma once

#include "linesort/line_file.h"

namespace linesort {

/// Merges runs `a` and `b` into `m`; on equal lines b's goes first. False when a write to
/// `m` failed or a run could not be read to its end.
bool merge_runs(line_file& a, line_file& b, line_file& m);

}  // namespace linesort
