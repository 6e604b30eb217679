// The route pass of a dry run: the lines judged, stored and counted as in a run, and instead
// of the progress line every line that a run would not carry into the new route file shown
// with its reason, as soon as the pass learns it.
#pragma once

#include <string_view>

#include "base/outcome.h"
#include "console/console.h"
#include "dostext/text_stream.h"
#include "route/record_store.h"
#include "route/route_pass.h"

namespace route {

/// Reads the open route file to its end into the store, as `route_pass` does, and lists the
/// lines dropped: comments and lines of the wrong format, with too few dots or a call sign
/// of the wrong shape, lines left out for a stored "P " line of their call sign, and lines
/// whose text a later line of their call sign replaced; then the lines from a Ctrl-Z that
/// ended the data on (`list_after_end`). Lines are numbered as grep -n counts them. A read
/// failure ends the run with the message naming `route_path`.
base::outcome<pass_counters> listed_pass(dostext::text_stream& route, std::string_view route_path,
                                         record_store& store, console::screen& out);

}  // namespace route
