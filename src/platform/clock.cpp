/*
 * Asks the C library for wall-clock, calendar and coarse monotonic time.
 */
#include "platform/clock.h"

#include <time.h>

namespace platform {

std::time_t now() {
  return std::time(nullptr);
}

std::tm local_time(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  return local;
}

int64_t monotonic_coarse_ns() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  // Widened before multiplying: 2 s and 5 ns give 2000000005.
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace platform
