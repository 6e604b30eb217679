// The order of the line sort: whole lines, letter case ignored.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace linesort {

/// Negative, zero or positive as `a` sorts before, with or after `b`: bytes compared as
/// unsigned values with a to z folded onto A to Z, the LF taking part like any byte, and a
/// line that is a prefix of the other first.
int compare_lines(std::string_view a, std::string_view b);

/// Eight bytes with a to z folded onto A to Z and every other byte as it was. A byte is a
/// lower-case letter when its low seven bits lie from 'a' to 'z' and its high bit is clear;
/// adding to the low seven bits carries into the high bit without reaching the next byte.
inline uint64_t fold_word(uint64_t w) {
  constexpr uint64_t ones = 0x0101010101010101ull;
  constexpr uint64_t lows = 0x7F7F7F7F7F7F7F7Full;
  constexpr uint64_t highs = 0x8080808080808080ull;
  const uint64_t low = w & lows;
  const uint64_t from_a = low + ones * (0x80 - 'a');
  const uint64_t past_z = low + ones * (0x80 - 'z' - 1);
  const uint64_t lower = from_a & ~past_z & ~w & highs;
  return w - (lower >> 2);  // 0x80 >> 2 is the 0x20 between a and A
}

/// A word of bytes as a number that orders as the bytes do, the first in memory counting
/// most.
inline uint64_t in_byte_order(uint64_t w) {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(w);
  return w;
}

/// The first eight bytes of a line folded, as a number: when two lines' keys differ, the
/// smaller key's line sorts first; when they are equal, only `compare_lines` can tell. A
/// line shorter than that is padded with zero bytes: where the padding meets a byte of a
/// longer line, that line has the shorter one as its prefix and sorts after it, unless the
/// byte is a zero too and the keys stay equal.
inline uint64_t line_key(std::string_view line) {
  uint64_t w = 0;
  if (line.size() >= 8) {
    std::memcpy(&w, line.data(), 8);
  } else {
    std::memcpy(&w, line.data(), line.size());
  }
  return in_byte_order(fold_word(w));
}

}  // namespace linesort
