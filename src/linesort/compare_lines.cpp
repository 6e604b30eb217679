#include "linesort/compare_lines.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "base/letter_fold.h"

namespace linesort {

int compare_lines(std::string_view a, std::string_view b) {
  const size_t common = a.size() < b.size() ? a.size() : b.size();
  size_t i = 0;
  // A word at a time: equal words need no folding, and folded words that differ give the
  // order at once.
  for (; i + 8 <= common; i += 8) {
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x == y) continue;
    x = base::fold_word(x);
    y = base::fold_word(y);
    if (x != y) return in_byte_order(x) < in_byte_order(y) ? -1 : 1;
  }
  for (; i < common; ++i) {
    if (a[i] == b[i]) continue;
    const int x = base::fold_letter(static_cast<unsigned char>(a[i]));
    const int y = base::fold_letter(static_cast<unsigned char>(b[i]));
    if (x != y) return x - y;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace linesort
