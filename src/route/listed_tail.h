// The end of a dry run's listing: the bytes of the route file from the Ctrl-Z that ended its
// data on, which a run never reads and so drops, shown line by line.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/outcome.h"
#include "console/console.h"
#include "dostext/text_stream.h"

namespace route {

/// When a Ctrl-Z ended the data of the route file read to its end, shows each line of the
/// file from the Ctrl-Z on as "N\tdopo Ctrl-Z\tTEXT", N counting from `ctrl_z_line` (the
/// number of the line the Ctrl-Z lies on) and TEXT without its CR bytes; nothing when only
/// Ctrl-Z, CR and LF bytes follow, as a DOS file's usual ending has. A read failure ends the
/// run with the message naming `route_path`.
base::status list_after_end(dostext::text_stream& route, int64_t ctrl_z_line,
                            std::string_view route_path, console::screen& out);

}  // namespace route
