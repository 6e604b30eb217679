// Advice to the Linux memory manager about large tables of the program.
#pragma once

#include <cstddef>

namespace textio {

/// Asks for the whole 2 MiB pages inside [data, data + bytes) to be backed by huge pages
/// when first touched: a table looked up at random places then costs far fewer TLB misses.
/// Only advice; without transparent huge pages nothing changes.
void prefer_huge_pages(const void* data, size_t bytes);

}  // namespace textio
