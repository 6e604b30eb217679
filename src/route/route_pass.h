// The route pass: every line of the route file judged, accepted lines stored and everything
// counted, one step at a time. The caller takes each step and shows what it says; the pass
// itself shows nothing.
#pragma once

#include <cstdint>

#include "base/outcome.h"
#include "dostext/text_stream.h"
#include "route/judged_reader.h"
#include "route/record_store.h"

namespace route {

/// What the route pass counted. The number of valid records is total - discarded.
struct pass_counters {
  int64_t total = 0;       // every line (every piece) read
  int64_t discarded = 0;   // every line that did not become a new record, duplicates included
  int64_t duplicates = 0;  // every line whose call sign was stored already

  bool operator==(const pass_counters&) const = default;
};

/// What one step of the pass did.
enum class pass_event : uint8_t {
  added,       // one line counted and stored as a new record
  discarded,   // one line counted and not accepted
  duplicate,   // one line counted whose call sign was stored already (discarded too)
  checkpoint,  // one line counted, not yet judged: the place to look for an interruption;
               // the next step judges it
  end,         // the file read to its end
  failed,      // a read failed: `cause` says where and why
};

/// The pass as it stands between two steps.
struct pass {
  /// A pass over the open route file into `store`. With `stretches`, a step judges all the
  /// lines up to the next checkpoint at once and tells only the last of them: for a caller
  /// that shows no state of the pass before its end.
  pass(dostext::text_stream& route, record_store& store, bool stretches)
      : route(route), store(store), reader(route, store), stretches(stretches) {}

  dostext::text_stream& route;
  record_store& store;
  judged_reader reader;
  bool stretches;
  pass_counters counters;
  // The counts as they stood before the line last counted was judged (its own total
  // included): the state to show for that line.
  pass_counters before_judged;
  // A line counted at a checkpoint and not yet judged.
  const judged_line* held = nullptr;
  // After `failed`: the stream's host path and the system's error number (no message).
  base::failure cause;
};

/// Takes the next step of the pass.
pass_event next_step(pass& p);

}  // namespace route
