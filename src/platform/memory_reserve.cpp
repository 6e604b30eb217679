#include "platform/memory_reserve.h"

#include <unistd.h>

#include <cstddef>
#include <exception>
#include <new>
#include <string_view>

namespace platform {

namespace {

constexpr size_t kReserveBytes = 1 << 20;

// The reserve itself. The allocator's handler for a failed allocation takes no arguments,
// so the reserve it gives up can only be reached from here.
char* reserve = nullptr;

void give_up_reserve() {
  delete[] reserve;
  reserve = nullptr;
  std::set_new_handler(nullptr);
  throw std::bad_alloc();
}

// So close to the floor that not even the failure can be raised: the runtime ends the
// program here, and it still ends with the message and status of memory exhaustion.
[[noreturn]] void no_memory_to_unwind() {
  const std::string_view line = "\nErrore allocazione memoria.\n";
  if (::write(STDOUT_FILENO, line.data(), line.size()) < 0) ::_exit(1);
  ::_exit(1);
}

}  // namespace

bool hold_memory_reserve() {
  std::set_terminate(no_memory_to_unwind);
  reserve = new (std::nothrow) char[kReserveBytes];
  if (reserve == nullptr) return false;
  std::set_new_handler(give_up_reserve);
  return true;
}

}  // namespace platform
