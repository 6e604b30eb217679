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
  failed,      // a read failed: `failure_cause` says where and why
};

/// The pass as it stands between two steps.
struct pass {
  /// A pass over the open route file into `store`. With `stretches`, a step judges all the
  /// lines up to the next checkpoint at once and tells only the last of them: for a caller
  /// that shows no state of the pass before its end. With `keeps_before`, `before_judged`
  /// is kept: for a caller that lays a state out from the counts.
  pass(dostext::text_stream& route, record_store& store, bool stretches, bool keeps_before)
      : route(route),
        store(store),
        reader(route, store),
        stretches(stretches),
        keeps_before(keeps_before) {}

  dostext::text_stream& route;
  record_store& store;
  judged_reader reader;
  bool stretches;
  bool keeps_before;
  pass_counters counters;
  // The counts as they stood before the line last counted was judged (its own total
  // included): the state to show for that line.
  pass_counters before_judged;
  // A line counted at a checkpoint and not yet judged.
  const judged_line* held = nullptr;
};

/// After `failed`: the cause, the route file's host path and the system's error number.
/// (Asked for apart from the pass's state, which then never leaves the caller's loop.)
inline base::failure failure_cause(const pass& p) {
  return dostext::stream_failure(p.route, {});
}

// The steps are inline, so that the caller's loop over them is compiled as one with them.
namespace pass_detail {

// Judges and stores the line counted last, as line `p.counters.total`.
inline pass_event judge(pass& p, const judged_line& j) {
  if (p.keeps_before) p.before_judged = p.counters;
  if (!j.verdict.accepted()) {
    ++p.counters.discarded;
    return pass_event::discarded;
  }
  if (store_record(p.store, j.key, j.line.view(), p.counters.total).action == store_action::added)
    return pass_event::added;
  ++p.counters.duplicates;
  ++p.counters.discarded;
  return pass_event::duplicate;
}

// Judges and stores up to `most` lines at once, and never the last line of the file: the
// step after takes that one, and the counts it leaves after a read failure are those before
// the last line read was judged.
inline void count_stretch(pass& p, int64_t most) {
  pass_counters& counters = p.counters;
  for (int64_t taken = 0; taken < most; ++taken) {
    const judged_line* j = p.reader.next_unless_last();
    if (j == nullptr) return;
    ++counters.total;
    if (!j->verdict.accepted()) {
      ++counters.discarded;
    } else if (store_record(p.store, j->key, j->line.view(), counters.total).action !=
               store_action::added) {
      ++counters.duplicates;
      ++counters.discarded;
    }
  }
}

}  // namespace pass_detail

/// Takes the next step of the pass.
inline pass_event next_step(pass& p) {
  if (p.held != nullptr) {
    const judged_line* j = p.held;
    p.held = nullptr;
    return pass_detail::judge(p, *j);
  }
  // With stretches, all lines but the last before each checkpoint are counted at once, so
  // that the one before it still leaves the counts it shows.
  if (const int64_t next = p.counters.total + 1; p.stretches && (next & kInterruptionCheck) != 0)
    pass_detail::count_stretch(p, kInterruptionCheck - (next & kInterruptionCheck));
  const judged_line* j = p.reader.next();
  if (j == nullptr) {
    return p.route.error() ? pass_event::failed : pass_event::end;
  }
  if ((++p.counters.total & kInterruptionCheck) == 0) {
    p.held = j;
    return pass_event::checkpoint;
  }
  return pass_detail::judge(p, *j);
}

}  // namespace route
