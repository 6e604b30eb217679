// Memory held back for the end of a run that ran out of it.
#pragma once

namespace platform {

/// Sets aside a reserve of memory. When an allocation then fails, the reserve is given up
/// and std::bad_alloc is raised, so that even at the very floor of memory the failure can
/// unwind (closing every file) and its message can be shown. Should even that fail, the
/// program still ends with the message and status of memory exhaustion. False when not
/// even the reserve can be had: the run must not start.
bool hold_memory_reserve();

}  // namespace platform
