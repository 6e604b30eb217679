// Large tables of the program on pages of their own, with advice to the Linux memory
// manager about how they are used.
#pragma once

#include <cstddef>

namespace platform {

/// Zeroed pages of their own for `bytes` (a multiple of the page size), as the system hands
/// them over: a new table is all zeros without a pass of writes to clear it. A table of at
/// least a huge page starts on a huge page boundary and is advised onto huge pages before
/// anything touches it. When the system has no room, the allocator's handler (which may
/// give memory back) runs before std::bad_alloc is raised.
void* zeroed_pages(size_t bytes);

/// The table at `old` moved to the start of `bytes` of new zeroed pages. Its pages change
/// place in the page tables; their bytes are neither copied nor cleared again.
void* move_to_larger_pages(void* old, size_t old_bytes, size_t bytes);

/// Gives pages from `zeroed_pages` or `move_to_larger_pages` back.
void release_pages(void* table, size_t bytes);

/// Has the system hand over the zeroed pages of [data, data + bytes) at once, writable: a
/// table read before it is written then costs one fault per page, not a fault that maps the
/// shared zero page and another that replaces it. Only advice; nothing changes where the
/// system cannot.
void prefault_for_writing(void* data, size_t bytes);

}  // namespace platform
