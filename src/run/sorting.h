// The line sort as a run shows it: "sorting" and a dot for every run file and every merge,
// the runs made and the result being written, and the end of the sort; an interruption
// stops it between two of its steps, until the result is being put in place.
#pragma once

#include <cstdint>
#include <optional>

#include "base/outcome.h"
#include "console/run_context.h"
#include "linesort/sort_file.h"

namespace run {

/// Sorts `source` into `destination` (`linesort::sorter`), showing each step. Ends the run on
/// a failure of the runs or the merges; an interruption recorded before the result is being
/// put in place ends it too, every run file the sort made deleted; once placing has begun,
/// placing finishes first. Yields the file put in place; otherwise the failure that kept it
/// out, whose message has been shown, the destination keeping its previous contents.
base::outcome<linesort::placed_result> sort_file(const linesort::sort_path& source,
                                                 const linesort::sort_path& destination,
                                                 int64_t& run_counter,
                                                 const console::run_context& io,
                                                 linesort::sort_given given = {});

/// The failure of the first run file made before the sort (`cause`: its name and the system's
/// answer): "Errore: Nella scrittura del file temporaneo\n", and on standard error the current
/// directory that would not take it, with the way out, where that is the reason.
base::failure first_run_failure(base::failure cause);

}  // namespace run
