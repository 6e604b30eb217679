#include "platform/wake_word.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace platform {

namespace {

// How long a waiter spins before it sleeps or naps. Spinning longer would hold a processor
// that the raiser may need: with fewer processors than threads, a spinner can keep the very
// thread it waits for off its processor.
constexpr std::chrono::microseconds kSpinning{20};
// A nap of the polling waiter.
constexpr long kNapNanoseconds = 20'000;
// Pauses between two looks at the clock.
constexpr int kPausesPerLook = 32;

bool reached(uint32_t count, uint32_t value) {
  return static_cast<int32_t>(count - value) >= 0;
}

void pause() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#endif
}

// Spins until the count reaches `value` or the spinning time is over; true when reached.
bool spin_for(wake_word& w, uint32_t value, uint32_t& now) {
  now = w.count.load(std::memory_order_acquire);
  if (reached(now, value)) return true;
  const auto until = std::chrono::steady_clock::now() + kSpinning;
  do {
    for (int i = 0; i < kPausesPerLook; ++i) {
      pause();
      now = w.count.load(std::memory_order_acquire);
      if (reached(now, value)) return true;
    }
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

}  // namespace

void raise_to(wake_word& w, uint32_t value) {
  // Never lowered: a count raised far ahead to end every wait (as when the threads of a
  // pass are told to stop) must not fall back when its own raiser raises it next, or a
  // waiter woken by the first raise would go back to sleep and never wake. Sequentially
  // consistent, with the sleeper's count and look below: either the sleeper sees the new
  // count, or the raiser sees the sleeper.
  uint32_t now = w.count.load(std::memory_order_relaxed);
  while (!reached(now, value) &&
         !w.count.compare_exchange_weak(now, value, std::memory_order_seq_cst)) {
  }
  if (w.sleepers.load(std::memory_order_seq_cst) != 0)
    ::syscall(SYS_futex, &w.count, FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
}

uint32_t wait_for(wake_word& w, uint32_t value) {
  uint32_t now;
  if (spin_for(w, value, now)) return now;
  for (;;) {
    w.sleepers.fetch_add(1, std::memory_order_seq_cst);
    now = w.count.load(std::memory_order_seq_cst);
    if (!reached(now, value))
      ::syscall(SYS_futex, &w.count, FUTEX_WAIT_PRIVATE, now, nullptr, nullptr, 0);
    w.sleepers.fetch_sub(1, std::memory_order_relaxed);
    now = w.count.load(std::memory_order_acquire);
    if (reached(now, value)) return now;
  }
}

uint32_t poll_for(wake_word& w, uint32_t value) {
  uint32_t now;
  if (spin_for(w, value, now)) return now;
  const timespec nap{0, kNapNanoseconds};
  for (;;) {
    ::nanosleep(&nap, nullptr);
    now = w.count.load(std::memory_order_acquire);
    if (reached(now, value)) return now;
  }
}

}  // namespace platform
