#include "platform/worker_threads.h"

#include <signal.h>
#include <sys/prctl.h>

#include <new>

namespace platform {

namespace {
constexpr int kRun = 1;
constexpr int kEnd = 2;
}  // namespace

void* worker_threads::run(void* start) {
  const thread_start& s = *static_cast<thread_start*>(start);
  worker_threads& set = *s.set;
  // A thread's short naps end when asked: by default the system may let a nap run on by
  // 50 microseconds, longer than a thread waits for its next piece of work.
  ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  int go;
  while ((go = set.go_.load(std::memory_order_acquire)) == 0) set.go_.wait(0);
  if (go == kRun) set.work_(set.context_, s.index);
  return nullptr;
}

unsigned worker_threads::start(unsigned count, work_fn work, void* context) {
  if (count == 0 || count_ != 0) return count_;
  threads_.reset(new (std::nothrow) pthread_t[count]);
  starts_.reset(new (std::nothrow) thread_start[count]);
  if (threads_ == nullptr || starts_ == nullptr) {
    threads_.reset();
    starts_.reset();
    return 0;
  }
  work_ = work;
  context_ = context;
  go_.store(0, std::memory_order_relaxed);
  // The threads take the mask of the thread that makes them.
  sigset_t blocked;
  sigset_t before;
  sigemptyset(&blocked);
  for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) sigaddset(&blocked, s);
  ::pthread_sigmask(SIG_BLOCK, &blocked, &before);
  unsigned made = 0;
  for (; made < count; ++made) {
    starts_[made] = {this, made};
    if (::pthread_create(&threads_[made], nullptr, run, &starts_[made]) != 0) break;
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  count_ = made;
  if (made < count) {
    go_.store(kEnd, std::memory_order_release);
    go_.notify_all();
    join();
    return 0;
  }
  go_.store(kRun, std::memory_order_release);
  go_.notify_all();
  return count_;
}

void worker_threads::join() {
  for (unsigned i = 0; i < count_; ++i) ::pthread_join(threads_[i], nullptr);
  count_ = 0;
}

worker_threads::~worker_threads() {
  join();
}

}  // namespace platform
