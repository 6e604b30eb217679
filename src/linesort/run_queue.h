// Run files of the line sort: their names, and the queue in which they wait to be merged.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "platform/disk.h"

namespace linesort {

/// Names of run files waiting to be merged, oldest first.
using run_queue = std::deque<std::string>;

/// The next run file name, "%tmp" and the counter in decimal; the counter then goes up.
/// Run files carry no directory: they live in the current directory.
std::string next_run_name(int64_t& run_counter);

/// Deletes every run file named in the queue and empties it.
void discard_runs(run_queue& queue, platform::disk& d);

}  // namespace linesort
