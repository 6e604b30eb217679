#include "linesort/compare_lines.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "textio/dos_path.h"

namespace linesort {

namespace {

// How many bytes, in memory order, two words have in common before the first that differs.
size_t equal_bytes(uint64_t a, uint64_t b) {
  const uint64_t differ = a ^ b;
  if constexpr (std::endian::native == std::endian::little)
    return static_cast<size_t>(std::countr_zero(differ)) / 8;
  else
    return static_cast<size_t>(std::countl_zero(differ)) / 8;
}

}  // namespace

int compare_lines(std::string_view a, std::string_view b) {
  const size_t common = a.size() < b.size() ? a.size() : b.size();
  size_t i = 0;
  // Equal bytes need no folding: skip them a word at a time up to the first difference.
  while (i + 8 <= common) {
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) {
      i += equal_bytes(x, y);
      break;
    }
    i += 8;
  }
  for (; i < common; ++i) {
    if (a[i] == b[i]) continue;
    const int x = textio::fold_letter(static_cast<unsigned char>(a[i]));
    const int y = textio::fold_letter(static_cast<unsigned char>(b[i]));
    if (x != y) return x - y;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace linesort
