/*
 * Takes lines from the reader step by step and turns each verdict or store result into an event. A
 * rejected line is dropped at once; an accepted one goes to the store, where a repeated call sign
 * drops either it or the line kept before. State between steps lives in `listed`.
 */
#include "route/listed_pass.h"

namespace route {

namespace {

drop_reason reason_of(discard_reason reason) {
  switch (reason) {
    case discard_reason::comment:
      return drop_reason::comment;
    case discard_reason::format:
      return drop_reason::format;
    case discard_reason::dots:
      return drop_reason::dots;
    case discard_reason::callsign:
    case discard_reason::none:
      break;
  }
  return drop_reason::callsign;
}

listed_event judge(listed& l, const judged_line& j) {
  const std::string_view line = j.line.view();
  const int64_t number = l.next_number;
  // Only a piece ending in LF moves the number on.
  if (line.ends_with('\n')) ++l.next_number;
  if (!j.verdict.accepted()) {
    ++l.counters.discarded;
    l.dropped = {number, line, reason_of(j.verdict.reason), 0};
    return listed_event::dropped;
  }
  const stored s = store_record(l.store, j.key, line, static_cast<uint64_t>(number), &l.replaced);
  if (s.action == store_action::added) return listed_event::counted;
  ++l.counters.duplicates;
  ++l.counters.discarded;
  if (s.action == store_action::replaced) {
    // The earlier line is the one dropped; its text was copied before the store overwrote it.
    l.dropped = {static_cast<int64_t>(l.replaced.line_number), l.replaced.text,
                 drop_reason::replaced, number};
  } else {
    l.dropped = {number, line, drop_reason::priority, static_cast<int64_t>(s.record->line_number)};
  }
  return listed_event::dropped;
}

}  // namespace

listed_event listed_step(listed& l) {
  if (l.held != nullptr) {
    const judged_line* j = l.held;
    l.held = nullptr;
    return judge(l, *j);
  }
  const judged_line* j = l.reader.next();
  if (j == nullptr) {
    if (!l.route.error()) return listed_event::end;
    l.cause = dostext::stream_failure(l.route, {});
    return listed_event::failed;
  }
  // Checkpoints lie on the lines the route pass has them on.
  if ((++l.counters.total & kInterruptionCheck) == 0) {
    l.held = j;
    return listed_event::checkpoint;
  }
  return judge(l, *j);
}

}  // namespace route
