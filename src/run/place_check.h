// The dry run's verdict: each place a run would write to, checked without changing anything.
#pragma once

#include "console/run_context.h"
#include "run/fbb_paths.h"

namespace run {

/// Checks the route file's directory (and that of HROUTE.OLD, beside a link at HROUTE.SYS),
/// HROUTE.OLD, the report's directory and its name, and with /S the current directory, and writes a
/// line on standard error for each one where a run would fail. Yields whether every place would
/// take the run's files.
bool places_would_take_the_run(const fbb_paths& paths, bool sort_requested,
                               const console::run_context& io);

}  // namespace run
