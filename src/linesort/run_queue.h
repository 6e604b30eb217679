// Run files of the line sort: their names, the queue in which they wait to be merged, and
// the leftovers of a run killed outright.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/disk.h"

namespace linesort {

/// A run file this sort made: its name in the current directory, and which file that name
/// stood for when it was made. Only that file is ever read back or put in place.
struct run_file {
  std::string name;
  platform::file_id made;
};

/// Run files waiting to be merged, oldest first.
using run_queue = std::deque<run_file>;

/// The next run file name, "%tmp" and the counter in decimal; the counter then goes up.
/// Run files carry no directory: they live in the current directory.
std::string next_run_name(int64_t& run_counter);

/// Deletes every run file named in the queue and empties it.
void discard_runs(run_queue& queue, platform::disk& d);

/// Whether a name is a run file's: "%tmp" followed by digits only.
bool is_run_file_name(std::string_view name);

/// Deletes every run file a run killed outright left in the current directory, which the
/// caller holds locked: each name of a run file that is a regular file or a symbolic link
/// (the link itself, never what it points to); never a directory or anything else. A
/// directory that cannot be listed, or a name that cannot be deleted, is left as it is:
/// the sort makes each of its run files new, whatever stands at the name.
void clear_leftover_runs(platform::disk& d);

}  // namespace linesort
