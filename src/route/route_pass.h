// The route pass: every line of the route file judged, accepted lines stored, everything
// counted, and a progress line shown for every line read and once more at the end.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/outcome.h"
#include "console/console.h"
#include "dostext/text_stream.h"
#include "route/record_store.h"

namespace route {

/// What the route pass counted. The number of valid records is total - discarded.
struct pass_counters {
  int64_t total = 0;       // every line (every piece) read
  int64_t discarded = 0;   // every line that did not become a new record, duplicates included
  int64_t duplicates = 0;  // every line whose call sign was stored already

  bool operator==(const pass_counters&) const = default;
};

/// Reads the open route file to its end into the store, then shows the progress line with
/// the final counts. A read failure ends the run with the message naming `route_path`.
base::outcome<pass_counters> route_pass(dostext::text_stream& route, std::string_view route_path,
                                        record_store& store, console::screen& out);

}  // namespace route
