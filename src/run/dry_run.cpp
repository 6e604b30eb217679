/*
 * Lists what a run would drop and writes only to the console. The pass over the route file shows
 * each dropped line with its reason, the rest of the same stream is then listed as lines after the
 * end, and the final counts come last. Both readers are stepped by a loop that turns their events
 * into console text, and both loops look for an interruption as they go.
 */
#include "run/dry_run.h"

#include <string>

#include "console/interruption.h"
#include "console/texts.h"
#include "route/listed_pass.h"
#include "route/listed_tail.h"
#include "route/record_store.h"
#include "run/causes.h"

namespace run {

namespace {

// An entry of the tail is shown in parts of about this size, so that a long tail without
// line ends takes no more memory than that.
constexpr size_t kShownPart = 1 << 16;

std::string reason_text(const route::dropped_line& d) {
  switch (d.reason) {
    case route::drop_reason::comment:
      return std::string(console::texts::reason_comment);
    case route::drop_reason::format:
      return std::string(console::texts::reason_format);
    case route::drop_reason::dots:
      return std::string(console::texts::reason_dots);
    case route::drop_reason::callsign:
      return std::string(console::texts::reason_callsign);
    case route::drop_reason::priority:
      return console::texts::reason_priority(d.other);
    case route::drop_reason::replaced:
      break;
  }
  return console::texts::reason_replaced(d.other);
}

// Both the pass and the tail end here on a failed read, so either failure names the route file and
// keeps its cause.
base::failure read_failure(std::string_view route_path, base::failure cause) {
  return told(
      base::caused(base::failed_step::route_read, std::string(route_path), std::move(cause)));
}

// The listed pass, each dropped line shown as soon as the pass learns it.
base::outcome<route::pass_counters> listed_pass(dostext::text_stream& route,
                                                std::string_view route_path,
                                                route::record_store& store, console::screen& out) {
  route::listed l(route, store);
  for (;;) {
    // A break leaves only the switch and goes on to the next step; the loop ends by a return or
    // through TRY.
    switch (route::listed_step(l)) {
      case route::listed_event::counted:
        break;
      case route::listed_event::dropped:
        console::show(out, console::texts::dropped_line(l.dropped.number, reason_text(l.dropped),
                                                        l.dropped.text));
        break;
      case route::listed_event::checkpoint:
        // A dry run changes nothing, so it stops at once.
        TRY(console::stop_if_interrupted());
        break;
      case route::listed_event::end:
        // The tail is listed before the counts go back, so its lines stand above the totals and
        // are not counted in them.
        TRY(list_after_end(route, l.next_number, route_path, out));
        return l.counters;
      case route::listed_event::failed:
        return read_failure(route_path, std::move(l.cause));
    }
  }
}

}  // namespace

base::status list_after_end(dostext::text_stream& route, int64_t ctrl_z_line,
                            std::string_view route_path, console::screen& out) {
  route::tail t(route, ctrl_z_line);
  std::string entry;
  for (;;) {
    switch (route::tail_step(t)) {
      case route::tail_event::line_start:
        entry += console::texts::dropped_line_start(t.number, console::texts::reason_after_end);
        break;
      case route::tail_event::text:
        console::texts::append_shown_bytes(entry, t.text);
        break;
      case route::tail_event::line_end:
        entry += '\n';
        // Short lines gather until the entry holds 65536 bytes, which saves a call to the console
        // for each.
        if (entry.size() >= kShownPart) {
          console::show(out, entry);
          entry.clear();
        }
        break;
      case route::tail_event::block_end:
        // A line may still be open here: its beginning is shown now, and the text of the next
        // block goes on in the same console line.
        console::show(out, entry);
        entry.clear();
        TRY(console::stop_if_interrupted());
        break;
      case route::tail_event::end:
        // The last line may lack an end of its own; it gets one here, so that the totals begin on
        // a new line.
        if (t.line_open) entry += '\n';
        console::show(out, entry);
        return base::done{};
      case route::tail_event::failed:
        return read_failure(route_path, std::move(t.cause));
    }
  }
}

base::outcome<int> dry_run(dostext::text_stream& route, std::string_view route_path,
                           console::screen& out) {
  route::record_store store;
  // A failure or an interruption returns from here, so the counts of a half-read file are not
  // shown.
  const route::pass_counters counters = TRY(listed_pass(route, route_path, store, out));
  console::show(
      out, console::texts::final_counts(counters.total, counters.discarded, counters.duplicates));
  console::show(out, console::texts::nothing_changed);
  return 0;
}

}  // namespace run
