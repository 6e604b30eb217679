// Memory held back for the end of a run that ran out of it.
#pragma once

namespace platform {

/// Sets aside a reserve of memory, unless one is held already. When an allocation then
/// fails, the reserve is given up and std::bad_alloc is raised, so that even at the very
/// floor of memory the failure can unwind (closing every file) and its message can be shown.
/// False when not even the reserve can be had: the run must not start.
bool hold_memory_reserve();

/// Whether the reserve was given up to an allocation that failed: memory ran out.
bool memory_reserve_given_up();

}  // namespace platform
