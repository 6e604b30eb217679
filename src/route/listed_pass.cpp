/*
 * Runs one loop over the lines that judged_reader hands out: a rejected line is shown at once, an
 * accepted one goes to store_record, whose action decides whether a line is shown and which. The
 * stream's error state is checked after the loop, and the tail is listed only when there was no
 * error. An interruption or a failure is returned in place of the counters.
 */
#include "route/listed_pass.h"

#include "console/interruption.h"
#include "console/texts.h"
#include "route/judged_reader.h"
#include "route/listed_tail.h"

namespace route {

namespace {

std::string_view reason_text(discard_reason reason) {
  switch (reason) {
    case discard_reason::comment:
      return console::texts::reason_comment;
    case discard_reason::format:
      return console::texts::reason_format;
    case discard_reason::dots:
      return console::texts::reason_dots;
    case discard_reason::callsign:
    case discard_reason::none:
      break;
  }
  return console::texts::reason_callsign;
}

}  // namespace

base::outcome<pass_counters> listed_pass(dostext::text_stream& route, std::string_view route_path,
                                         record_store& store, console::screen& out) {
  pass_counters counters;
  judged_reader reader(route, store);
  replaced_line replaced;
  // Lines are numbered as in the file: every piece of a long line has the line's number.
  int64_t next_number = 1;
  while (const judged_line* j = reader.next()) {
    // Looked for on the lines the route pass looks at: a dry run changes nothing, so it
    // stops at once.
    if ((++counters.total & kInterruptionCheck) == 0 && console::interrupted())
      return console::interruption_failure();
    const std::string_view line = j->line.view();
    const int64_t number = next_number;
    if (line.ends_with('\n')) ++next_number;
    if (!j->verdict.accepted()) {
      ++counters.discarded;
      console::show(out,
                    console::texts::dropped_line(number, reason_text(j->verdict.reason), line));
      continue;
    }
    const stored s = store_record(store, j->key, line, static_cast<uint64_t>(number), &replaced);
    if (s.action == store_action::added) continue;
    ++counters.duplicates;
    ++counters.discarded;
    // The line lost here is the earlier one, so its saved number and text are shown, with the new
    // line's number in the reason.
    if (s.action == store_action::replaced) {
      console::show(out, console::texts::dropped_line(static_cast<int64_t>(replaced.line_number),
                                                      console::texts::reason_replaced(number),
                                                      replaced.text));
    } else {
      const auto kept = static_cast<int64_t>(s.record->line_number);
      console::show(
          out, console::texts::dropped_line(number, console::texts::reason_priority(kept), line));
    }
  }
  // next() gives null at the end and at a failure alike.
  if (route.error())
    return dostext::stream_failure(route, console::texts::cannot_read_route(route_path));
  // A last piece without LF leaves next_number on its own line: after "A", LF, "B" it is 2.
  TRY(list_after_end(route, next_number, route_path, out));
  return counters;
}

}  // namespace route
