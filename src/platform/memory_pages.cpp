#include "platform/memory_pages.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <new>

namespace platform {

namespace {

constexpr uintptr_t kHugePage = uintptr_t{2} << 20;

// Asks for the whole huge pages inside [data, data + bytes) to be backed by huge pages when
// first touched: a table looked up at random places then costs far fewer TLB misses. Only
// advice; without transparent huge pages nothing changes.
void prefer_huge_pages(const void* data, size_t bytes) {
  const uintptr_t start = reinterpret_cast<uintptr_t>(data);
  const uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t last = (start + bytes) & ~(kHugePage - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// The pages, or nullptr when the system has no room.
void* map_pages(size_t bytes) {
  const size_t slack = bytes >= kHugePage ? kHugePage : 0;
  void* p =
      ::mmap(nullptr, bytes + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  if (slack == 0) return p;
  const uintptr_t start = reinterpret_cast<uintptr_t>(p);
  const uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned > start) ::munmap(p, aligned - start);
  ::munmap(reinterpret_cast<void*>(aligned + bytes), kHugePage - (aligned - start));
  prefer_huge_pages(reinterpret_cast<void*>(aligned), bytes);
  return reinterpret_cast<void*>(aligned);
}

}  // namespace

void* zeroed_pages(size_t bytes) {
  for (;;) {
    if (void* p = map_pages(bytes)) return p;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* move_to_larger_pages(void* old, size_t old_bytes, size_t bytes) {
  void* p = zeroed_pages(bytes);
  if (::mremap(old, old_bytes, old_bytes, MREMAP_MAYMOVE | MREMAP_FIXED, p) == MAP_FAILED) {
    std::memcpy(p, old, old_bytes);
    ::munmap(old, old_bytes);
  }
  return p;
}

void release_pages(void* table, size_t bytes) {
  ::munmap(table, bytes);
}

void prefault_for_writing(void* data, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  ::madvise(data, bytes, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace platform
