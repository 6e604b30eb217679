// The line sort: a text file sorted by whole lines, letter case ignored, holding at most
// 1024 lines in memory, through sorted run files in the current directory that are merged
// two at a time, oldest first; taken one step at a time by the caller, who shows each step.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "base/outcome.h"
#include "linesort/line_file.h"
#include "linesort/merge_runs.h"
#include "linesort/place_result.h"
#include "linesort/run_queue.h"

namespace linesort {

/// What a caller may hand the sort besides its source and destination.
struct sort_given {
  /// The source, open for reading from its start: read instead of opening `source` by name.
  platform::file_handle source_file;
  /// The first run file, made beforehand; the sort takes it over.
  first_run* first = nullptr;
  /// The file that must stay as it was read until the result takes the destination's place,
  /// instead of the source.
  const source_watch* watch = nullptr;
  /// The current directory is not locked by the run: run files get random names.
  bool random_run_names = false;
};

/// What one step of the sort did.
enum class sort_event : uint8_t {
  started,     // the source is open
  run_made,    // a sorted run file made; more of the source follows
  runs_made,   // the last run file made, the source read to its end
  merging,     // a stretch of a merge written
  merge_done,  // the two oldest runs merged into a new one
  merged,      // one run is left: the sorted result, to be put in place by the next step
  placed,      // the result put in place, or kept out by `trouble` (the run goes on)
  failed,      // the sort ends: `cause`
};

struct line_table;
struct merging_runs;

/// The sort as it stands between two steps. Sorts `source` into `destination`. A failure of
/// the runs or the merges leaves the source intact and only the run files that failure names
/// on disk; a run file is read back and put in place only as the very file made for it, and
/// one whose name stands for anything else is a failure of that step. The source is held
/// open from its end until the result takes the destination's place, and the sort fails
/// (result deleted, destination as it is) when it changed in between. Every step up to
/// `merged` is a place where the caller may stop the sort (`abandon`); placing, once begun,
/// finishes.
struct sorter {
  sorter(const sort_path& source, const sort_path& destination, int64_t& run_counter,
         platform::disk& d, sort_given given = {});
  sorter(const sorter&) = delete;
  sorter& operator=(const sorter&) = delete;
  ~sorter();

  const sort_path& source;
  const sort_path& destination;
  int64_t& run_counter;
  platform::disk& d;
  sort_given given;
  run_queue queue;
  std::optional<base::failure> trouble;          // after `placed`: what kept the result out
  std::optional<platform::file_id> placed_file;  // after `placed`: the file put in place
  base::failure cause;                           // after `failed`: the step, the path, the error

  // Where the sort stands.
  enum class phase : uint8_t { opening, runs, merges, placing, over };
  phase at = phase::opening;
  std::optional<line_file> input;
  std::unique_ptr<line_table> table;
  std::optional<source_watch> watch;
  std::unique_ptr<merging_runs> merge;  // the merge under way
  std::optional<run_file> result;
};

/// Takes the next step of the sort.
sort_event sort_step(sorter& s);

/// Stops the sort between two steps before it places the result: every run file it made is
/// deleted, the result among them.
void abandon(sorter& s);

}  // namespace linesort
