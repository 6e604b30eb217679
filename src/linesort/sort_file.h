// The line sort: a text file sorted by whole lines, letter case ignored, holding at most
// 1024 lines in memory, through sorted run files in the current directory that are merged
// two at a time, oldest first.
#pragma once

#include <cstdint>

#include "base/outcome.h"
#include "console/console.h"
#include "linesort/place_result.h"

namespace linesort {

/// Sorts `source` into `destination`. Ends the run on a failure of the runs or the merges,
/// with the source intact and only the run files that failure names left on disk. Yields
/// whether the result was put in place; when it was not, its message has been shown and
/// the destination keeps its previous contents.
base::outcome<bool> sort_file(const sort_path& source, const sort_path& destination,
                              int64_t& run_counter, console::screen& out, platform::disk& d);

}  // namespace linesort
