#include "route/route_pass.h"

#include <algorithm>

#include "console/interruption.h"
#include "console/texts.h"
#include "platform/disk.h"
#include "platform/usable_cores.h"
#include "route/judged_reader.h"
#include "route/shared_reader.h"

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

// The lines as the pass alone reads and stores them, each judged a few lines ahead.
struct pass_alone {
  judged_reader reader;
  record_store& store;
  const judged_line* line = nullptr;

  bool next() { return (line = reader.next()) != nullptr; }
  bool accepted() const { return line->verdict.accepted(); }
  static bool interruption_seen_at(int64_t) { return console::interrupted(); }
  bool stored_new(int64_t number) {
    return store_record(store, line->key, line->line.view(), number).action == store_action::added;
  }
};

// The lines as the threads beside the pass judged and stored them.
struct pass_shared {
  shared_reader& reader;
  shared_reader::outcome line = shared_reader::outcome::discarded;

  bool next() { return reader.next(line); }
  bool accepted() const { return line != shared_reader::outcome::discarded; }
  bool interruption_seen_at(int64_t number) { return reader.interruption_seen_at(number); }
  bool stored_new(int64_t) const { return line == shared_reader::outcome::added; }
  void take_counted(size_t most, pass_counters& counters) {
    counters.total +=
        static_cast<int64_t>(reader.take_counted(most, counters.discarded, counters.duplicates));
  }
};

// The pass itself, over the lines `lines` gives. With `every_state` each line's progress
// state is counted up in the progress line and shown; without it (quiet, or a terminal) the
// screen draws only a few of them, and a state is laid out from the counts only when it
// would be drawn, or when it is the last one shown before the pass stops early.
template <bool every_state, class Lines>
base::outcome<pass_counters> counted_pass(Lines& lines, dostext::text_stream& route,
                                          std::string_view route_path, console::screen& out) {
  pass_counters counters;
  console::counter_line progress = console::texts::pass_progress();
  // Valid (total - discarded) as shown grows by one with every line read and falls back by
  // one with every line discarded: between two progress lines it grows only when the line
  // before became a new record, and for the first line.
  bool valid_grows = true;
  // Without `every_state`: the counts before the line in hand was judged.
  pass_counters before_judged;
  // When no progress state is drawn before the end (quiet), lines whose count is all that
  // matters are counted at once where the lines can be: all but the last before each line
  // looked at for an interruption, so that the one before it still goes through the loop
  // below and leaves the counts it shows, and never the last of the file.
  constexpr bool kCountedAtOnce = requires(Lines & l, pass_counters & c) {
    l.take_counted(1, c);
  };
  const bool counted_at_once = !every_state && kCountedAtOnce && !console::progress_ever_due(out);

  for (;;) {
    if constexpr (kCountedAtOnce) {
      const int64_t next = counters.total + 1;
      if (counted_at_once && (next & kInterruptionCheck) != 0)
        lines.take_counted(static_cast<size_t>(kInterruptionCheck - (next & kInterruptionCheck)),
                           counters);
    }
    if (!lines.next()) break;
    // Counted,
    ++counters.total;
    // An interruption stops the pass at once: nothing has been changed yet.
    if ((counters.total & kInterruptionCheck) == 0 && lines.interruption_seen_at(counters.total)) {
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
    if (!lines.accepted()) {
      ++counters.discarded;
      if constexpr (every_state) progress.count(kDiscarded);
      continue;
    }
    // and stored.
    if (lines.stored_new(counters.total)) {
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

template <class Lines>
base::outcome<pass_counters> pass_over(Lines& lines, dostext::text_stream& route,
                                       std::string_view route_path, console::screen& out) {
  if (console::shows_every_progress_state(out))
    return counted_pass<true>(lines, route, route_path, out);
  return counted_pass<false>(lines, route, route_path, out);
}

// The threads the pass takes: as the run asks, or as the cores allow for a route file large
// enough to gain from them. A power of two: the shares' indexes then hold about as many
// slots together as the one index of the pass alone.
unsigned threads_for(const pass_threads& how, const dostext::text_stream& route) {
  if (how.threads != pass_threads::kAsCoresAllow)
    return static_cast<unsigned>(
        std::min<int>(std::max(how.threads, 0), pass_threads::kMostThreadsEver));
  if (platform::file_size(route.file()) < pass_threads::kSmallestShared) return 0;
  const unsigned cores = platform::usable_cores();
  if (cores < 3) return 0;
  unsigned threads = 1;
  while (threads * 2 <= std::min(cores - 1, pass_threads::kMostThreads)) threads *= 2;
  return threads;
}

}  // namespace

base::outcome<pass_counters> route_pass(dostext::text_stream& route, std::string_view route_path,
                                        kept_records& kept, console::screen& out,
                                        const pass_threads& how) {
  if (const unsigned threads = threads_for(how, route); threads > 0) {
    const size_t batch = how.batch_lines > 0 ? how.batch_lines : pass_threads::kBatchLines;
    shared_reader reader(route, kept, threads, batch);
    if (reader.running()) {
      pass_shared lines{reader};
      return pass_over(lines, route, route_path, out);
    }
  }
  pass_alone lines{judged_reader(route, kept.store), kept.store};
  return pass_over(lines, route, route_path, out);
}

}  // namespace route
