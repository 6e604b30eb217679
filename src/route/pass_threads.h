// How many threads the route pass runs on: the run's own input, which tests set; a run's
// bytes are the same whatever it says.
#pragma once

#include <cstddef>

namespace route {

struct pass_threads {
  static constexpr int kAsCoresAllow = -1;
  /// Threads beside the pass's own that judge the lines and keep the records, each those
  /// of its own share of the call signs. kAsCoresAllow: on a route file of at least
  /// `kSmallestShared` bytes, the largest power of two no greater than one fewer than the
  /// usable cores and `kMostThreads`; none on one or two cores. 0: the pass alone.
  int threads = kAsCoresAllow;
  /// Lines in a batch handed to the threads; 0: `kBatchLines`.
  size_t batch_lines = 0;

  static constexpr unsigned kMostThreads = 8;
  /// Whatever a run asks for, it gets no more than this.
  static constexpr unsigned kMostThreadsEver = 64;
  static constexpr size_t kBatchLines = 2048;
  static constexpr long long kSmallestShared = 4 << 20;
};

}  // namespace route
