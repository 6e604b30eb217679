#include "linesort/compare_lines.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "textio/dos_path.h"

namespace linesort {

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kLows = 0x7F7F7F7F7F7F7F7Full;
constexpr uint64_t kHighs = 0x8080808080808080ull;

// Eight bytes with a to z folded onto A to Z and every other byte as it was. A byte is a
// lower-case letter when its low seven bits lie from 'a' to 'z' and its high bit is clear;
// adding to the low seven bits carries into the high bit without reaching the next byte.
uint64_t fold_word(uint64_t w) {
  const uint64_t low = w & kLows;
  const uint64_t from_a = low + kOnes * (0x80 - 'a');
  const uint64_t past_z = low + kOnes * (0x80 - 'z' - 1);
  const uint64_t lower = from_a & ~past_z & ~w & kHighs;
  return w - (lower >> 2);  // 0x80 >> 2 is the 0x20 between a and A
}

// A word of folded bytes as a number that orders as the bytes do, the first in memory
// counting most.
uint64_t in_byte_order(uint64_t w) {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(w);
  return w;
}

int word_order(uint64_t x, uint64_t y) {
  return in_byte_order(x) < in_byte_order(y) ? -1 : 1;
}

}  // namespace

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
    x = fold_word(x);
    y = fold_word(y);
    if (x != y) return word_order(x, y);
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

uint64_t line_key(std::string_view line) {
  // A line shorter than a word is padded with zero bytes: where the padding meets a byte of
  // a longer line, that line has the shorter one as its prefix and sorts after it, unless
  // the byte is a zero too and the keys stay equal.
  uint64_t w = 0;
  std::memcpy(&w, line.data(), line.size() < 8 ? line.size() : 8);
  return in_byte_order(fold_word(w));
}

}  // namespace linesort
