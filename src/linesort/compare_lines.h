// The order of the line sort: whole lines, letter case ignored.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/letter_fold.h"

namespace linesort {

/// Negative, zero or positive as `a` sorts before, with or after `b`: bytes compared as
/// unsigned values with a to z folded onto A to Z, the LF taking part like any byte, and a
/// line that is a prefix of the other first.
int compare_lines(std::string_view a, std::string_view b);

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
  return in_byte_order(base::fold_word(w));
}

}  // namespace linesort
