/*
 * Keeps a ring of judged lines topped up and hands them out in file order: next() calls
 * read_ahead() first, then gives out the slot at next_.
 */
#include "route/judged_reader.h"

namespace route {

judged_reader::judged_reader(dostext::text_stream& route, const record_store& store)
    : route_(route), store_(store) {}

void judged_reader::read_ahead() {
  while (more_ && waiting_ < kMostWaiting) {
    // With next_ at 14 and three lines waiting, the slot is 17 % 16 = 1.
    judged_line& j = ring_[(next_ + waiting_) % kReadAhead];
    if (!dostext::read_line(route_, j.line)) {
      // Stops later reads; lines already waiting are still handed out.
      more_ = false;
      return;
    }
    j.verdict = classify_terminated_line(j.line.view());
    if (j.verdict.accepted) {
      j.key = key_of(j.verdict.callsign);
      prefetch_index(store_, j.key);
    }
    ++waiting_;
  }
}

const judged_line* judged_reader::next() {
  read_ahead();
  if (waiting_ == 0) return nullptr;
  const judged_line& j = ring_[next_];
  // Half the ring ahead, a line's index slot has arrived: its record is fetched in turn.
  const judged_line& later = ring_[(next_ + kReadAhead / 2) % kReadAhead];
  if (waiting_ > kReadAhead / 2 && later.verdict.accepted) prefetch_record(store_, later.key);
  next_ = (next_ + 1) % kReadAhead;
  --waiting_;
  return &j;
}

}  // namespace route
