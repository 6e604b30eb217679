// The route file read ahead of the route pass: lines read and judged some way before they
// are stored, so that the index slots and records they will touch are already on their way
// into the cache when the pass gets to them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "dostext/text_stream.h"
#include "route/classify_line.h"
#include "route/record_store.h"

namespace route {

/// The route pass stops at a checkpoint, where its caller may look for an interruption, on
/// the lines whose number has these bits clear.
inline constexpr int64_t kInterruptionCheck = 4095;

/// Route file lines are read in pieces of at most 79 bytes.
inline constexpr size_t kRouteLineCapacity = 80;

/// One line of the route file with the judge's verdict on it.
struct judged_line {
  dostext::line_buffer line{kRouteLineCapacity};
  line_verdict verdict;
  store_key key;  // of the call sign, when accepted
};

class judged_reader {
 public:
  /// Reads `route` for lines to be stored into `store`, which the reader only prefetches.
  judged_reader(dostext::text_stream& route, const record_store& store)
      : route_(route), store_(store) {}
  judged_reader(const judged_reader&) = delete;
  judged_reader& operator=(const judged_reader&) = delete;

  /// The next line of the route file, judged; valid until the next call. None at the end of
  /// the file, and at a read failure, which the stream's error state then tells.
  const judged_line* next() {
    read_ahead();
    if (waiting_ == 0) return nullptr;
    return take();
  }

  /// The same, but none when the line would be the last the file gives (the file ends, or a
  /// read fails, after it); that line is then still the next.
  const judged_line* next_unless_last() {
    read_ahead();
    if (waiting_ < 2) return nullptr;
    return take();
  }

 private:
  // Hands out the first of the lines waiting.
  const judged_line* take() {
    const judged_line& j = ring()[next_];
    // Half the ring ahead, a line's index slot has arrived: its record is fetched in turn.
    const judged_line& later = ring()[(next_ + kReadAhead / 2) % kReadAhead];
    if (waiting_ > kReadAhead / 2 && later.verdict.accepted()) prefetch_record(store_, later.key);
    next_ = (next_ + 1) % kReadAhead;
    --waiting_;
    return &j;
  }

  // Lines are judged this many ahead of the one being stored.
  static constexpr size_t kReadAhead = 16;
  // The ring: `waiting_` judged lines from slot `next_` on, and in the slot before `next_`
  // the line handed out last, which the caller may still be reading. So no more than this
  // many lines wait, and reading ahead never overwrites the line in hand.
  static constexpr size_t kMostWaiting = kReadAhead - 1;

  using ring_slots = std::array<judged_line, kReadAhead>;
  ring_slots& ring() { return *ring_; }

  void read_ahead() {
    while (more_ && waiting_ < kMostWaiting) {
      judged_line& j = ring()[(next_ + waiting_) % kReadAhead];
      if (!dostext::read_line(route_, j.line)) {
        more_ = false;
        return;
      }
      j.verdict = classify_terminated_line(j.line.view());
      if (j.verdict.accepted()) {
        j.key = key_of(j.verdict.callsign);
        prefetch_index(store_, j.key);
      }
      ++waiting_;
    }
  }

  dostext::text_stream& route_;
  const record_store& store_;
  // Held apart from the reader's own state, which the calls that fill a line then cannot
  // reach: the compiler keeps that state in registers through the pass.
  std::unique_ptr<ring_slots> ring_ = std::make_unique<ring_slots>();
  size_t next_ = 0;
  size_t waiting_ = 0;
  bool more_ = true;
};

}  // namespace route
