#include "platform/wake_word.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace platform {
namespace {

// Two threads taking turns, each waiting for the other's count: the waits that sleep and
// those that spin both see what was written before the raise.
TEST(WakeWord, WaitersSeeTheCountAndWhatCameBeforeIt) {
  wake_word ping;
  wake_word pong;
  std::vector<int> written(2000, 0);
  std::thread other([&] {
    for (uint32_t round = 1; round <= 1000; ++round) {
      wait_for(ping, round);
      EXPECT_EQ(written[2 * round - 2], static_cast<int>(round));
      written[2 * round - 1] = static_cast<int>(round);
      raise_to(pong, round);
    }
  });
  for (uint32_t round = 1; round <= 1000; ++round) {
    written[2 * round - 2] = static_cast<int>(round);
    raise_to(ping, round);
    // Now and then the other side is kept waiting long enough to sleep.
    if (round % 100 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_GE(static_cast<int32_t>(wait_for(pong, round) - round), 0);
    EXPECT_EQ(written[2 * round - 1], static_cast<int>(round));
  }
  other.join();
}

// A poller naps instead of sleeping: the raiser never has a sleeper to wake, and the
// poller still sees the count and what was written before it.
TEST(WakeWord, APollerSeesTheCountWithoutBeingWoken) {
  wake_word w;
  int written = 0;
  std::thread poller([&] {
    EXPECT_EQ(poll_for(w, 1), 1u);
    EXPECT_EQ(written, 42);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(w.sleepers.load(), 0u);
  written = 42;
  raise_to(w, 1);
  poller.join();
}

TEST(WakeWord, ACountAlreadyReachedIsNotWaitedFor) {
  wake_word w;
  raise_to(w, 7);
  EXPECT_EQ(wait_for(w, 3), 7u);
  EXPECT_EQ(wait_for(w, 7), 7u);
  EXPECT_EQ(poll_for(w, 5), 7u);
  // A raise to a count already passed leaves the count as it is.
  raise_to(w, 2);
  EXPECT_EQ(wait_for(w, 3), 7u);
  // Counts compare as a sequence that wraps: raised forward past the largest count, 2
  // comes after 0xFFFFFFF0.
  wake_word wrapping;
  for (const uint32_t count : {0x60000000u, 0xC0000000u, 0xFFFFFFF8u, 2u})
    raise_to(wrapping, count);
  EXPECT_EQ(wait_for(wrapping, 0xFFFFFFF0u), 2u);
}

}  // namespace
}  // namespace platform
