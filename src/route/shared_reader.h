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
    const uint8_t share = shares_[at_++];
    if (share == kDiscarded) {
      o = outcome::discarded;
      return true;
    }
    o = static_cast<outcome>(*outcomes_[share]++);
    if (o == outcome::added) order_.push_back(share);
    return true;
  }

  /// Takes up to `most` lines at once, never the last of the batch in hand (which `next`
  /// takes, and with it the next batch): adds those discarded and those met again to the
  /// counts (a line met again counts as discarded too), and appends the share of each new
  /// record to the order. The count taken, 0 when only `next` can take the next line.
  size_t take_counted(size_t most, int64_t& discarded, int64_t& duplicates) {
    const size_t n = std::min(most, in_hand_ - at_ > 0 ? in_hand_ - at_ - 1 : 0);
    if (n == 0) return 0;
    const size_t ordered = order_.size();
    order_.resize(ordered + n);
    uint8_t* const order = order_.data() + ordered;
    size_t added = 0;
    int64_t met_again = 0;
    int64_t not_added = 0;
    // Without a branch on what became of a line: a discarded line takes its "outcome" from
    // a place that never moves.
    for (size_t i = at_; i < at_ + n; ++i) {
      const uint8_t share = shares_[i];
      const bool accepted = share != kDiscarded;
      const size_t from = accepted ? share : outcomes_count_;
      const uint8_t o = *outcomes_[from];
      outcomes_[from] += accepted;
      const bool is_new = accepted && o == static_cast<uint8_t>(outcome::added);
      order[added] = share;
      added += is_new;
      not_added += !is_new;
      met_again += accepted && !is_new;
    }
    order_.resize(ordered + added);
    at_ += n;
    discarded += not_added;
    duplicates += met_again;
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
  // and where each share's outcomes stand.
  const uint8_t* shares_ = nullptr;
  size_t at_ = 0;
  size_t in_hand_ = 0;
  // One more than the shares: the last stands for discarded lines and never moves.
  std::unique_ptr<const uint8_t*[]> outcomes_;
  size_t outcomes_count_ = 0;
  platform::worker_threads threads_;
};

}  // namespace route
