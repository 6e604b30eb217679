// The line sort: a text file sorted by whole lines, letter case ignored, holding at most
// 1024 lines in memory, through sorted run files in the current directory that are merged
// two at a time, oldest first.
#pragma once

#include <cstdint>
#include <optional>

#include "base/outcome.h"
#include "console/run_context.h"
#include "linesort/line_file.h"
#include "linesort/place_result.h"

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

/// Sorts `source` into `destination`. Ends the run on a failure of the runs or the merges,
/// with the source intact and only the run files that failure names left on disk; a run
/// file is read back and put in place only as the very file made for it, and one whose name
/// stands for anything else is a failure of that step. An interruption recorded before the result
/// is being put in place ends it too, every run file it made deleted; once placing has begun,
/// placing finishes first. The source is held open from its end until the result takes the
/// destination's place, and the run ends (result deleted, destination as it is) when it changed in
/// between. Yields nothing when the result was put in place; otherwise the failure that kept it
/// out, whose message has been shown, the destination keeping its previous contents.
base::outcome<std::optional<base::failure>> sort_file(const sort_path& source,
                                                      const sort_path& destination,
                                                      int64_t& run_counter,
                                                      const console::run_context& io,
                                                      sort_given given = {});

/// The failure of the first run file made before the sort (`cause`: its name and the system's
/// answer): "Errore: Nella scrittura del file temporaneo\n", and on standard error the current
/// directory that would not take it, with the way out, where that is the reason.
base::failure first_run_failure(base::failure cause);

}  // namespace linesort
