// The route file read by the pass's own thread and judged and stored by threads beside it:
// the pass reads every line as it would alone and hands batches of lines to the threads.
// Each thread judges its part of every batch and hands each accepted line on to the thread
// whose share of the keys its call sign falls in; each thread stores the lines of its share
// in file order, a batch behind its judging. The pass then takes the lines back in file
// order with what became of each, and counts them as it would alone.
#pragma once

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
    if (at_ == in_hand_ && !take_batch()) return false;
    const uint8_t share = shares_[at_++];
    if (share == kDiscarded) {
      o = outcome::discarded;
      return true;
    }
    o = static_cast<outcome>(*outcomes_[share]++);
    if (o == outcome::added) order_.push_back(share);
    return true;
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
  uint32_t filled_ = 0;
  uint32_t taken_ = 0;
  // The batch in hand (none before the first and after the last): the share of each line,
  // and where each share's outcomes stand.
  const uint8_t* shares_ = nullptr;
  size_t at_ = 0;
  size_t in_hand_ = 0;
  std::unique_ptr<const uint8_t*[]> outcomes_;
  platform::worker_threads threads_;
};

}  // namespace route
