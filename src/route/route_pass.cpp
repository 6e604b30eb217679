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

// Whether the run was interrupted is looked at every this many (plus one) lines.
constexpr int64_t kInterruptionCheck = 4095;

}  // namespace

base::outcome<pass_counters> route_pass(dostext::text_stream& route, std::string_view route_path,
                                        record_store& store, console::screen& out) {
  pass_counters counters;
  console::counter_line progress = console::texts::pass_progress();
  // Valid (total - discarded) as shown grows by one with every line read and falls back by
  // one with every line discarded: between two progress lines it grows only when the line
  // before became a new record, and for the first line.
  bool valid_grows = true;

  judged_reader reader(route, store);
  while (const judged_line* j = reader.next()) {
    // Counted,
    ++counters.total;
    // An interruption stops the pass at once: nothing has been changed yet.
    if ((counters.total & kInterruptionCheck) == 0 && console::interrupted())
      return console::interruption_failure();
    progress.count(kTotal);
    if (valid_grows) progress.count(kValid);
    valid_grows = false;
    // shown with the counts as they stand before the line is judged,
    console::show_progress(out, progress.view(), false);
    // judged,
    if (!j->verdict.accepted()) {
      ++counters.discarded;
      progress.count(kDiscarded);
      continue;
    }
    // and stored.
    if (store_record(store, j->key, j->line.view(), counters.total).action == store_action::added) {
      valid_grows = true;
    } else {
      ++counters.duplicates;
      ++counters.discarded;
      progress.count(kDuplicates);
      progress.count(kDiscarded);
    }
  }
  if (route.error())
    return dostext::stream_failure(route, console::texts::cannot_read_route(route_path));
  // The last state shown holds the counts the report gives.
  console::texts::set_pass_counts(progress, counters.total, counters.discarded,
                                  counters.duplicates);
  console::show_progress(out, progress.view(), false);
  return counters;
}

}  // namespace route
