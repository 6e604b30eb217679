// The route pass of a dry run: the lines judged, stored and counted as in a run, and every
// line that a run would not carry into the new route file handed up with its reason, one
// step at a time, as soon as the pass learns it.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/outcome.h"
#include "dostext/text_stream.h"
#include "route/judged_reader.h"
#include "route/record_store.h"
#include "route/route_pass.h"

namespace route {

/// Why a run would drop a listed line.
enum class drop_reason : uint8_t {
  comment,   // its first byte is "#"
  format,    // too few fields
  dots,      // too few dots
  callsign,  // a call sign of the wrong shape
  priority,  // its call sign's record keeps line `other`, which begins with "P "
  replaced,  // line `other` took the place of this line's text in its call sign's record
};

/// What one step of the listed pass did.
enum class listed_event : uint8_t {
  counted,     // a line counted and stored, nothing to list
  dropped,     // a line counted that a run drops: `dropped` tells which and why
  checkpoint,  // a line counted, not yet judged: the place to look for an interruption
  end,         // the file read to its end
  failed,      // a read failed: `cause` says where and why
};

/// A line a run would drop: its number as grep -n counts lines, its text as read (its LF
/// included, if any), the reason and the other line the reason names.
struct dropped_line {
  int64_t number = 0;
  std::string_view text;
  drop_reason reason = drop_reason::comment;
  int64_t other = 0;
};

/// The listed pass as it stands between two steps.
struct listed {
  listed(dostext::text_stream& route, record_store& store)
      : route(route), store(store), reader(route, store) {}

  dostext::text_stream& route;
  record_store& store;
  judged_reader reader;
  pass_counters counters;
  // The number of the next line read: every piece of a long line has the line's number.
  // After `end`, the number of the line a Ctrl-Z that ended the data lies on.
  int64_t next_number = 1;
  const judged_line* held = nullptr;
  replaced_line replaced;
  dropped_line dropped;  // after `dropped`, valid until the next step
  base::failure cause;   // after `failed`: the host path and the system's error number
};

/// Takes the next step of the listed pass.
listed_event listed_step(listed& l);

}  // namespace route
