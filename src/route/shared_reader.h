// The route file read by the pass's own thread and judged and stored by threads beside it:
// the pass reads every line as it would alone and hands batches of lines to the threads.
// Each thread judges its part of every batch and hands each accepted line on to the thread
// whose share of the keys its call sign falls in; each thread stores the lines of its share
// in file order, a batch behind its judging. The pass then takes the lines back in file
// order with what became of each, and counts them as it would alone.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "dostext/text_stream.h"
#include "platform/worker_threads.h"
#include "route/judged_reader.h"
#include "route/kept_records.h"
#include "route/pass_threads.h"

namespace route {

class shared_reader {
 public:
  /// What became of a line.
  enum class outcome : uint8_t { discarded, added, met_again };

  /// Makes the batches and the shares' stores (in `kept`) and starts `threads` threads over
  /// batches of `batch_lines` lines; where the threads cannot all be made, none runs and
  /// `running` says so, before anything is read.
  shared_reader(dostext::text_stream& route, kept_records& kept, unsigned threads,
                size_t batch_lines);
  shared_reader(const shared_reader&) = delete;
  shared_reader& operator=(const shared_reader&) = delete;
  /// Stops the threads and waits for them.
  ~shared_reader();

  bool running() const { return threads_.count() != 0; }

  /// Takes the next line, judged and stored: what became of it. False at the end of the file
  /// and at a read failure, which the stream's error state then tells. Memory running out in
  /// a thread raises std::bad_alloc here. A line that became a new record has its share
  /// appended to the kept records' order.
  bool next(outcome& o) {
    while (at_ == in_hand_)  // a batch may hold no line
      if (!take_batch()) return false;
    const size_t i = at_++;
    const uint8_t share = shares_[i];
    if (share == kDiscarded) {
      o = outcome::discarded;
      return true;
    }
    const bool added = (new_records_[share * mask_words_ + i / 64] >> (i % 64) & 1) != 0;
    o = added ? outcome::added : outcome::met_again;
    if (added) order_.push_back(share);
    return true;
  }

  /// Takes up to `most` lines at once, never the last of the batch in hand (which `next`
  /// takes, and with it the next batch): adds those discarded and those met again to the
  /// counts (a line met again counts as discarded too), and appends the share of each new
  /// record to the order. The count taken, 0 when only `next` can take the next line.
  size_t take_counted(size_t most, int64_t& discarded, int64_t& duplicates) {
    const size_t n = std::min(most, in_hand_ - at_ > 0 ? in_hand_ - at_ - 1 : 0);
    if (n == 0) return 0;
    const size_t end = at_ + n;
    size_t accepted = 0;
    for (size_t i = at_; i < end; ++i) accepted += shares_[i] != kDiscarded;
    // The new records among the lines, found a word of lines at a time in the shares' masks.
    const size_t ordered = order_.size();
    order_.resize(ordered + n);
    uint8_t* const order = order_.data() + ordered;
    size_t added = 0;
    for (size_t word = at_ / 64; word * 64 < end; ++word) {
      uint64_t bits = 0;
      for (size_t t = 0; t < shares_count_; ++t) bits |= new_records_[t * mask_words_ + word];
      const size_t first = word * 64;
      if (at_ > first) bits &= ~uint64_t{0} << (at_ - first);
      if (end < first + 64) bits &= (uint64_t{1} << (end - first)) - 1;
      for (; bits != 0; bits &= bits - 1)
        order[added++] = shares_[first + static_cast<size_t>(__builtin_ctzll(bits))];
    }
    order_.resize(ordered + added);
    at_ = end;
    discarded += static_cast<int64_t>(n - added);
    duplicates += static_cast<int64_t>(accepted - added);
    return n;
  }

  /// In a batch, the share of a line's call sign, or this for a line discarded.
  static constexpr uint8_t kDiscarded = 0xFF;

  /// Whether the pass, alone, would find an interruption recorded when it looks at line
  /// `number`: as things stood once the lines up to `kLinesReadAhead` after it were read.
  bool interruption_seen_at(int64_t number);

  struct batch;
  struct shared;

 private:
  bool fill_batch();
  bool take_batch();
  void stop();

  dostext::text_stream& route_;
  std::vector<uint8_t>& order_;
  std::unique_ptr<shared> shared_;
  std::vector<int8_t> seen_;  // for every line looked at: -1 unknown, else 0 or 1
  dostext::line_buffer line_{kRouteLineCapacity};
  bool more_ = true;
  int64_t lines_read_ = 0;
  // The read buffers, the one read into last, and for each the number of the last batch
  // with a line in it, plus one (0: none).
  std::unique_ptr<std::unique_ptr<char[]>[]> reads_;
  size_t reading_ = 0;
  std::unique_ptr<uint32_t[]> read_users_;
  uint32_t filled_ = 0;
  uint32_t taken_ = 0;
  // The batch in hand (none before the first and after the last): the share of each line,
  // and for each share a mask of the lines that made a new record in it, `mask_words_`
  // words each.
  const uint8_t* shares_ = nullptr;
  size_t at_ = 0;
  size_t in_hand_ = 0;
  const uint64_t* new_records_ = nullptr;
  size_t mask_words_ = 0;
  size_t shares_count_ = 0;
  platform::worker_threads threads_;
};

}  // namespace route
