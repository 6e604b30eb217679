#include "route/route_pass.h"

#include "console/interruption.h"
#include "console/texts.h"
#include "route/judged_reader.h"

namespace route {

namespace {

using console::texts::kDiscarded;
using console::texts::kDuplicates;
using console::texts::kTotal;
using console::texts::kValid;

// Shows the progress line with the counts as they stand before line `total` is judged (or,
// after the last line, as they stand at the end).
void show_counts(console::screen& out, console::counter_line& progress, int64_t total,
                 const pass_counters& counters) {
  console::texts::set_pass_counts(progress, total, counters.discarded, counters.duplicates);
  console::show_progress(out, progress.view(), false);
}

// Judges and stores up to `most` lines at once, counting them and showing nothing, and
// never the last line of the file: the pass itself takes that one, and the counts it shows
// after a read failure are those before the last line read was judged.
void count_stretch(judged_reader& reader, record_store& store, int64_t most,
                   pass_counters& counters) {
  for (int64_t taken = 0; taken < most; ++taken) {
    const judged_line* j = reader.next_unless_last();
    if (j == nullptr) return;
    ++counters.total;
    if (!j->verdict.accepted()) {
      ++counters.discarded;
    } else if (store_record(store, j->key, j->line.view(), counters.total).action !=
               store_action::added) {
      ++counters.duplicates;
      ++counters.discarded;
    }
  }
}

// The pass itself. With `every_state` each line's progress state is counted up in the
// progress line and shown; without it (quiet, or a terminal) the screen draws only a few of
// them, and a state is laid out from the counts only when it would be drawn, or when it is
// the last one shown before the pass stops early.
template <bool every_state>
base::outcome<pass_counters> counted_pass(dostext::text_stream& route, std::string_view route_path,
                                          record_store& store, console::screen& out) {
  pass_counters counters;
  console::counter_line progress = console::texts::pass_progress();
  // Valid (total - discarded) as shown grows by one with every line read and falls back by
  // one with every line discarded: between two progress lines it grows only when the line
  // before became a new record, and for the first line.
  bool valid_grows = true;
  // Without `every_state`: the counts before the line in hand was judged.
  pass_counters before_judged;
  // When no progress state is drawn before the end (quiet), the lines whose count is all
  // that matters are counted a stretch at a time: all but the last before each line looked
  // at for an interruption, so that the one before it still goes through the loop below and
  // leaves the counts it shows.
  const bool counted_at_once = !every_state && !console::progress_ever_due(out);

  judged_reader reader(route, store);
  for (;;) {
    if (const int64_t next = counters.total + 1;
        counted_at_once && (next & kInterruptionCheck) != 0)
      count_stretch(reader, store, kInterruptionCheck - (next & kInterruptionCheck), counters);
    const judged_line* j = reader.next();
    if (j == nullptr) break;
    // Counted,
    ++counters.total;
    // An interruption stops the pass at once: nothing has been changed yet.
    if ((counters.total & kInterruptionCheck) == 0 && console::interrupted()) {
      // The last state shown is that of the line before, not yet judged then.
      if (!every_state) show_counts(out, progress, counters.total - 1, before_judged);
      return console::interruption_failure();
    }
    // shown with the counts as they stand before the line is judged,
    if constexpr (every_state) {
      progress.count(kTotal);
      if (valid_grows) progress.count(kValid);
      valid_grows = false;
      console::show_progress(out, progress.view(), false);
    } else if (console::progress_due(out)) {
      show_counts(out, progress, counters.total, counters);
    }
    if constexpr (!every_state) before_judged = counters;
    // judged,
    if (!j->verdict.accepted()) {
      ++counters.discarded;
      if constexpr (every_state) progress.count(kDiscarded);
      continue;
    }
    // and stored.
    if (store_record(store, j->key, j->line.view(), counters.total).action == store_action::added) {
      valid_grows = true;
    } else {
      ++counters.duplicates;
      ++counters.discarded;
      if constexpr (every_state) {
        progress.count(kDuplicates);
        progress.count(kDiscarded);
      }
    }
  }
  if (route.error()) {
    // The last line read was shown before it was judged.
    if (!every_state && counters.total > 0)
      show_counts(out, progress, counters.total, before_judged);
    return dostext::stream_failure(route, console::texts::cannot_read_route(route_path));
  }
  // The last state shown holds the counts the report gives.
  show_counts(out, progress, counters.total, counters);
  return counters;
}

}  // namespace

base::outcome<pass_counters> route_pass(dostext::text_stream& route, std::string_view route_path,
                                        record_store& store, console::screen& out) {
  if (console::shows_every_progress_state(out))
    return counted_pass<true>(route, route_path, store, out);
  return counted_pass<false>(route, route_path, store, out);
}

}  // namespace route
