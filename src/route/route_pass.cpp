#include "route/route_pass.h"

#include <array>
#include <string>

#include "console/interruption.h"
#include "console/texts.h"
#include "route/classify_line.h"

namespace route {

namespace {

constexpr size_t kRouteLineCapacity = 80;

using console::texts::kDiscarded;
using console::texts::kDuplicates;
using console::texts::kTotal;
using console::texts::kValid;

// Lines are read and judged this many ahead of the one being stored, so that the index
// slots and records they will touch are already on their way into the cache.
constexpr size_t kReadAhead = 16;

// Whether the run was interrupted is looked at every this many (plus one) lines.
constexpr int64_t kInterruptionCheck = 4095;

struct judged_line {
  dostext::line_buffer line{kRouteLineCapacity};
  line_verdict verdict;
  store_key key;  // of the call sign, when accepted
};

}  // namespace

base::outcome<pass_counters> route_pass(dostext::text_stream& route, std::string_view route_path,
                                        record_store& store, console::screen& out) {
  pass_counters counters;
  console::counter_line progress = console::texts::pass_progress();
  // Valid (total - discarded) as shown grows by one with every line read and falls back by
  // one with every line discarded: between two progress lines it grows only when the line
  // before became a new record, and for the first line.
  bool valid_grows = true;

  std::array<judged_line, kReadAhead> ahead;  // a ring: `waiting` lines from `next`
  size_t next = 0;
  size_t waiting = 0;
  bool more = true;
  // Fills the ring up to all but the slot of the line in hand.
  const auto read_ahead = [&] {
    while (more && waiting < kReadAhead - 1) {
      judged_line& j = ahead[(next + waiting) % kReadAhead];
      if (!dostext::read_line(route, j.line)) {
        more = false;
        break;
      }
      j.verdict = classify_terminated_line(j.line.view());
      if (j.verdict.accepted) {
        j.key = key_of(j.verdict.callsign);
        prefetch_index(store, j.key);
      }
      ++waiting;
    }
  };

  for (read_ahead(); waiting > 0;) {
    const judged_line& j = ahead[next];
    const judged_line& later = ahead[(next + kReadAhead / 2) % kReadAhead];
    if (waiting > kReadAhead / 2 && later.verdict.accepted) prefetch_record(store, later.key);
    next = (next + 1) % kReadAhead;
    --waiting;

    ++counters.total;
    // An interruption stops the pass at once: nothing has been changed yet.
    if ((counters.total & kInterruptionCheck) == 0 && console::interrupted())
      return console::interruption_failure();
    progress.count(kTotal);
    if (valid_grows) progress.count(kValid);
    valid_grows = false;
    // The ring is refilled between counting and showing: the progress line is then copied
    // once the digits just changed have reached the cache, not while they are on their way.
    read_ahead();
    console::show_progress(out, progress.view(), false);
    if (!j.verdict.accepted) {
      ++counters.discarded;
      progress.count(kDiscarded);
      continue;
    }
    store_record(store, j.key, j.verdict.callsign, j.line.view());
    if (store.duplicate_flag) {
      ++counters.duplicates;
      ++counters.discarded;
      progress.count(kDuplicates);
      progress.count(kDiscarded);
      store.duplicate_flag = false;
    } else {
      valid_grows = true;
    }
  }
  if (route.error())
    return dostext::stream_failure(route, console::texts::cannot_read_route(route_path));
  return counters;
}

}  // namespace route
