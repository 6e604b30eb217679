#include "platform/memory_reserve.h"

#include <cstddef>
#include <new>

namespace platform {

namespace {

constexpr size_t kReserveBytes = 1 << 20;

// The reserve itself. The allocator's handler for a failed allocation takes no arguments,
// so the reserve it gives up can only be reached from here.
char* reserve = nullptr;
bool given_up = false;

void give_up_reserve() {
  delete[] reserve;
  reserve = nullptr;
  given_up = true;
  std::set_new_handler(nullptr);
  throw std::bad_alloc();
}

}  // namespace

bool hold_memory_reserve() {
  if (reserve != nullptr) return true;
  reserve = new (std::nothrow) char[kReserveBytes];
  if (reserve == nullptr) return false;
  given_up = false;
  std::set_new_handler(give_up_reserve);
  return true;
}

bool memory_reserve_given_up() {
  return given_up;
}

}  // namespace platform
