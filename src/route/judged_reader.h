// The route file read ahead of the route pass: lines read and judged some way before they
// are stored, so that the index slots and records they will touch are already on their way
// into the cache when the pass gets to them.
#pragma once

#include <array>
#include <cstddef>

#include "dostext/text_stream.h"
#include "route/classify_line.h"
#include "route/record_store.h"

namespace route {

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
  judged_reader(dostext::text_stream& route, const record_store& store);
  judged_reader(const judged_reader&) = delete;
  judged_reader& operator=(const judged_reader&) = delete;

  /// The next line of the route file, judged; valid until the next call. None at the end of
  /// the file, and at a read failure, which the stream's error state then tells.
  const judged_line* next();

 private:
  // Lines are judged this many ahead of the one being stored.
  static constexpr size_t kReadAhead = 16;
  // The ring: `waiting_` judged lines from slot `next_` on, and in the slot before `next_`
  // the line handed out last, which the caller may still be reading. So no more than this
  // many lines wait, and reading ahead never overwrites the line in hand.
  static constexpr size_t kMostWaiting = kReadAhead - 1;

  void read_ahead();

  dostext::text_stream& route_;
  const record_store& store_;
  std::array<judged_line, kReadAhead> ring_;
  size_t next_ = 0;
  size_t waiting_ = 0;
  bool more_ = true;
};

}  // namespace route
