// The route pass as a run shows it: a progress line for every line read and once more at
// the end, the pass taken step by step.
#pragma once

#include <string_view>

#include "base/outcome.h"
#include "console/console.h"
#include "dostext/text_stream.h"
#include "route/record_store.h"
#include "route/route_pass.h"

namespace run {

/// Reads the open route file to its end into the store, then shows the progress line with
/// the final counts. A read failure ends the run with the message naming `route_path`; an
/// interruption ends it at once, nothing having changed.
base::outcome<route::pass_counters> counted_pass(dostext::text_stream& route,
                                                 std::string_view route_path,
                                                 route::record_store& store, console::screen& out);

}  // namespace run
