// Threads that work beside the main thread on memory the program hands them, never on a
// file, the console or a signal.
#pragma once

#include <pthread.h>

#include <atomic>
#include <memory>

namespace platform {

/// A set of threads, each running `work(context, its index from 0)` until it returns. The
/// interruptions (SIGINT, SIGTERM, SIGHUP) and SIGUSR1 are blocked in them, so that every
/// signal the program acts on reaches the main thread. Every thread is joined when the set
/// goes; the owner makes `work` return first.
class worker_threads {
 public:
  using work_fn = void (*)(void* context, unsigned index);

  worker_threads() = default;
  worker_threads(const worker_threads&) = delete;
  worker_threads& operator=(const worker_threads&) = delete;
  ~worker_threads();

  /// Starts `count` threads; all of them or none: where memory or the system's limits let
  /// only some be made, those made end without running `work`. Gives the number running.
  unsigned start(unsigned count, work_fn work, void* context);

  /// Waits for every thread to end.
  void join();

  unsigned count() const { return count_; }

 private:
  struct thread_start {
    worker_threads* set;
    unsigned index;
  };
  static void* run(void* start);

  std::unique_ptr<pthread_t[]> threads_;
  std::unique_ptr<thread_start[]> starts_;
  unsigned count_ = 0;
  // 0 while the threads are being made, then 1 to run `work`, or 2 to end at once.
  std::atomic<int> go_{0};
  work_fn work_ = nullptr;
  void* context_ = nullptr;
};

}  // namespace platform
