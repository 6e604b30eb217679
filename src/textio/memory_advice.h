// Advice to the Linux memory manager about large tables of the program.
#pragma once

#include <cstddef>

namespace textio {

/// Asks for the whole 2 MiB pages inside [data, data + bytes) to be backed by huge pages
/// when first touched: a table looked up at random places then costs far fewer TLB misses.
/// Only advice; without transparent huge pages nothing changes.
void prefer_huge_pages(const void* data, size_t bytes);

/// Has the system hand over the zeroed pages of [data, data + bytes) at once, writable: a
/// table read before it is written then costs one fault per page, not a fault that maps the
/// shared zero page and another that replaces it. Only advice; nothing changes where the
/// system cannot.
void prefault_for_writing(void* data, size_t bytes);

}  // namespace textio
