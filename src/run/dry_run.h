// The dry run (-n): the route file read and judged as a run reads it, the lines a run would
// drop listed, and nothing created, changed, renamed or deleted.
#pragma once

#include <cstdint>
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

/// When a Ctrl-Z ended the data of the route file read to its end, shows each line of the
/// file from the Ctrl-Z on as "N\tdopo Ctrl-Z\tTEXT", N counting from `ctrl_z_line` (the
/// number of the line the Ctrl-Z lies on) and TEXT without its CR bytes; nothing when only
/// Ctrl-Z, CR and LF bytes follow. A read failure ends the run with the message naming
/// `route_path`.
base::status list_after_end(dostext::text_stream& route, int64_t ctrl_z_line,
                            std::string_view route_path, console::screen& out);

}  // namespace run
