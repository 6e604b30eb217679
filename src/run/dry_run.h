// The dry run (-n): the route file read and judged as a run reads it, the lines a run would
// drop listed, and nothing created, changed, renamed or deleted.
#pragma once

#include <string_view>

#include "base/outcome.h"
#include "console/console.h"
#include "dostext/text_stream.h"

namespace run {

/// Lists the lines of the open route file that a run would not carry into the new file,
/// then shows the counts and that nothing was changed. Yields the exit status, 0; a read
/// failure ends it as it ends a run.
base::outcome<int> dry_run(dostext::text_stream& route, std::string_view route_path,
                           console::screen& out);

}  // namespace run
