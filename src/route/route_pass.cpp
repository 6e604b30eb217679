#include "route/route_pass.h"

namespace route {

namespace {

// Judges and stores the line counted last, as line `p.counters.total`.
pass_event judge(pass& p, const judged_line& j) {
  p.before_judged = p.counters;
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
void count_stretch(pass& p, int64_t most) {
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

}  // namespace

pass_event next_step(pass& p) {
  if (p.held != nullptr) {
    const judged_line* j = p.held;
    p.held = nullptr;
    return judge(p, *j);
  }
  // With stretches, all lines but the last before each checkpoint are counted at once, so
  // that the one before it still leaves the counts it shows.
  if (const int64_t next = p.counters.total + 1; p.stretches && (next & kInterruptionCheck) != 0)
    count_stretch(p, kInterruptionCheck - (next & kInterruptionCheck));
  const judged_line* j = p.reader.next();
  if (j == nullptr) {
    if (!p.route.error()) return pass_event::end;
    p.cause = dostext::stream_failure(p.route, {});
    return pass_event::failed;
  }
  if ((++p.counters.total & kInterruptionCheck) == 0) {
    p.held = j;
    return pass_event::checkpoint;
  }
  return judge(p, *j);
}

}  // namespace route
