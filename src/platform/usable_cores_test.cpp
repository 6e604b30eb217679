#include "platform/usable_cores.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

namespace platform {
namespace {

TEST(UsableCores, QuotaOverPeriodRoundedUp) {
  const struct {
    const char* cpu_max;
    unsigned cores;
  } cases[] = {
      {"max 100000\n", 0}, {"100000 100000\n", 1}, {"150000 100000\n", 2},
      {"50000 100000", 1}, {"800000 100000\n", 8}, {"", 0},
      {"garbage", 0},      {"12x 100000\n", 0},    {"100000 0\n", 0},
      {"0 100000\n", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(cores_of_cpu_max(c.cpu_max), c.cores) << c.cpu_max;
}

// The affinity mask counts, not the cores of the machine: a thread allowed one core (as
// under taskset -c 0) has one, whatever the machine has.
TEST(UsableCores, TheAffinityMaskCounts) {
  std::thread([] {
    cpu_set_t all;
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    const int first = [&] {
      for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all)) return cpu;
      return -1;
    }();
    ASSERT_GE(first, 0);
    EXPECT_GE(usable_cores(), 1u);
    EXPECT_LE(usable_cores(), static_cast<unsigned>(CPU_COUNT(&all)));
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(usable_cores(), 1u);
  }).join();
}

}  // namespace
}  // namespace platform
