// A count that one thread raises and another waits for, without a system call on the
// raiser's side while nobody sleeps on it.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

/// A count that only grows (compared as a sequence that may wrap), and how many threads
/// sleep on it.
struct wake_word {
  std::atomic<uint32_t> count{0};
  std::atomic<uint32_t> sleepers{0};
};

/// Raises the count to `value`, and wakes whoever sleeps on it. A count at or past `value`
/// stays as it is.
void raise_to(wake_word& w, uint32_t value);

/// Waits until the count has reached `value`, and gives it; everything written before the
/// raise is then seen. Spins for some tens of microseconds, then sleeps until the raise
/// wakes it: for a wait that is seldom long.
uint32_t wait_for(wake_word& w, uint32_t value);

/// The same, but after a short spin it naps and looks again, never sleeping so that the
/// raiser must wake it: for a thread that waits often and long, whose raiser should not pay
/// for a wake each time. (Waking a sleeping thread costs the raiser a system call and the
/// kernel an interrupt of another processor, on a virtual machine tens of microseconds.)
uint32_t poll_for(wake_word& w, uint32_t value);

}  // namespace platform
