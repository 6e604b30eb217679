#include "run/counted_pass.h"

#include "console/interruption.h"
#include "console/texts.h"
#include "run/causes.h"

namespace run {

namespace {

using console::texts::kDiscarded;
using console::texts::kDuplicates;
using console::texts::kTotal;
using console::texts::kValid;
using route::pass_event;

// Shows the progress line with these counts.
void show_counts(console::screen& out, console::counter_line& progress,
                 const route::pass_counters& counters) {
  console::texts::set_pass_counts(progress, counters.total, counters.discarded,
                                  counters.duplicates);
  console::show_progress(out, progress.view(), false);
}

// The pass itself. With `every_state` each line's progress state is counted up in the
// progress line and shown; without it (quiet, or a terminal) the screen draws only a few of
// them, and a state is laid out from the counts only when it would be drawn, or when it is
// the last one shown before the pass stops early.
template <bool every_state>
base::outcome<route::pass_counters> shown_pass(dostext::text_stream& route,
                                               std::string_view route_path,
                                               route::record_store& store, console::screen& out) {
  // When no progress state is drawn before the end (quiet), the pass counts the lines
  // between two checkpoints at once.
  route::pass p(route, store, !every_state && !console::progress_ever_due(out), !every_state);
  console::counter_line progress = console::texts::pass_progress();
  // Valid (total - discarded) as shown grows by one with every line read and falls back by
  // one with every line discarded: between two progress lines it grows only when the line
  // before became a new record, and for the first line.
  bool valid_grows = true;
  for (;;) {
    pass_event e = route::next_step(p);
    if (e == pass_event::checkpoint) {
      // An interruption stops the pass at once: nothing has been changed yet. The last state
      // shown is that of the line before, not yet judged then.
      if (console::interrupted()) {
        if (!every_state) show_counts(out, progress, p.before_judged);
        return console::interruption_failure();
      }
      e = route::next_step(p);
    }
    if (e == pass_event::end) break;
    if (e == pass_event::failed) {
      // The last line read was shown before it was judged.
      if (!every_state && p.counters.total > 0) show_counts(out, progress, p.before_judged);
      return told(base::caused(base::failed_step::route_read, std::string(route_path),
                               route::failure_cause(p)));
    }
    // A line counted and judged: shown with the counts as they stood before it was judged,
    if constexpr (every_state) {
      progress.count(kTotal);
      if (valid_grows) progress.count(kValid);
      console::show_progress(out, progress.view(), false);
      // and its verdict counted for the next state.
      valid_grows = e == pass_event::added;
      if (e == pass_event::discarded) {
        progress.count(kDiscarded);
      } else if (e == pass_event::duplicate) {
        progress.count(kDuplicates);
        progress.count(kDiscarded);
      }
    } else if (console::progress_due(out)) {
      show_counts(out, progress, p.before_judged);
    }
  }
  // The last state shown holds the counts the report gives.
  show_counts(out, progress, p.counters);
  return p.counters;
}

}  // namespace

base::outcome<route::pass_counters> counted_pass(dostext::text_stream& route,
                                                 std::string_view route_path,
                                                 route::record_store& store, console::screen& out) {
  if (console::shows_every_progress_state(out))
    return shown_pass<true>(route, route_path, store, out);
  return shown_pass<false>(route, route_path, store, out);
}

}  // namespace run
