/*
 * Both calls only pass hints to madvise and ignore its result, so callers cannot learn whether
 * they took effect.
 */
#include "textio/memory_advice.h"

#include <sys/mman.h>

#include <cstdint>

namespace textio {

void prefer_huge_pages(const void* data, size_t bytes) {
  constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
  const uintptr_t start = reinterpret_cast<uintptr_t>(data);
  // The start rounds up and the end down: 6 MiB from address 3 MiB advises 4 to 8 MiB.
  const uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t last = (start + bytes) & ~(kHugePage - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void prefault_for_writing(void* data, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  ::madvise(data, bytes, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace textio
