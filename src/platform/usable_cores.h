// How many processor cores this process may run on at once.
#pragma once

#include <string_view>

namespace platform {

/// The cores the process may use: those of its affinity mask (taskset), or fewer when its
/// control group's CPU quota (cgroup v2 cpu.max, or the v1 cpu controller's CFS quota, here
/// or in a group above) allows less time than that. At least 1.
unsigned usable_cores();

/// The cores a cgroup's cpu.max allows: its quota over its period, rounded up ("150000
/// 100000" gives 2). 0 when it sets no limit ("max 100000") or cannot be read.
unsigned cores_of_cpu_max(std::string_view cpu_max);

}  // namespace platform
