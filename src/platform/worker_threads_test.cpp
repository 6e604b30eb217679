#include "platform/worker_threads.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>

namespace platform {
namespace {

struct seen {
  std::atomic<int> ran{0};
  std::atomic<int> indexes{0};  // a bit for each index
  std::atomic<int> unblocked{0};
};

void note(void* context, unsigned index) {
  seen& s = *static_cast<seen*>(context);
  sigset_t mask;
  ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1})
    if (!sigismember(&mask, signal)) s.unblocked.fetch_add(1);
  s.indexes.fetch_or(1 << index);
  s.ran.fetch_add(1);
}

TEST(WorkerThreads, EachRunsOnceWithTheProgramsSignalsBlockedAndIsJoined) {
  seen s;
  sigset_t before;
  ::pthread_sigmask(SIG_BLOCK, nullptr, &before);
  {
    worker_threads threads;
    EXPECT_EQ(threads.start(3, note, &s), 3u);
    EXPECT_EQ(threads.count(), 3u);
  }
  // Gone, so joined: every thread has run to its end.
  EXPECT_EQ(s.ran.load(), 3);
  EXPECT_EQ(s.indexes.load(), 0b111);
  EXPECT_EQ(s.unblocked.load(), 0);
  // The thread that made them has its signals as before.
  sigset_t after;
  ::pthread_sigmask(SIG_BLOCK, nullptr, &after);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1})
    EXPECT_EQ(sigismember(&after, signal), sigismember(&before, signal)) << signal;
}

TEST(WorkerThreads, NoneAskedNoneMade) {
  seen s;
  worker_threads threads;
  EXPECT_EQ(threads.start(0, note, &s), 0u);
  threads.join();
  EXPECT_EQ(s.ran.load(), 0);
}

}  // namespace
}  // namespace platform
