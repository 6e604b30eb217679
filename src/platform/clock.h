// The clock: the wall-clock time a run stamps its report and log with, that time as the local
// calendar shows it, and a coarse monotonic clock that paces a terminal's redraws.
#pragma once

#include <cstdint>
#include <ctime>

namespace platform {

/// The wall-clock time now, in seconds since the epoch.
std::time_t now();

/// `when` in the local time zone.
std::tm local_time(std::time_t when);

/// A monotonic clock in nanoseconds, as coarse as the kernel's tick: cheap to ask often.
int64_t monotonic_coarse_ns();

}  // namespace platform
