// Letter folding wherever letter case is ignored (the switch, call-sign keys, line order,
// DOS path names): only a to z fold onto A to Z, every other byte keeps its own value.
#pragma once

#include <cstdint>
#include <string_view>

namespace base {

/// Folds one byte: a to z onto A to Z.
inline constexpr unsigned char fold_letter(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

/// Whether the two byte strings are equal with letter case ignored.
inline constexpr bool equal_folded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (fold_letter(static_cast<unsigned char>(a[i])) !=
        fold_letter(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

/// Eight bytes with a to z folded onto A to Z and every other byte as it was. A byte is a
/// lower-case letter when its low seven bits lie from 'a' to 'z' and its high bit is clear;
/// adding to the low seven bits carries into the high bit without reaching the next byte.
inline constexpr uint64_t fold_word(uint64_t w) {
  constexpr uint64_t ones = 0x0101010101010101ull;
  constexpr uint64_t lows = 0x7F7F7F7F7F7F7F7Full;
  constexpr uint64_t highs = 0x8080808080808080ull;
  const uint64_t low = w & lows;
  const uint64_t from_a = low + ones * (0x80 - 'a');
  const uint64_t past_z = low + ones * (0x80 - 'z' - 1);
  const uint64_t lower = from_a & ~past_z & ~w & highs;
  return w - (lower >> 2);  // 0x80 >> 2 is the 0x20 between a and A
}

}  // namespace base
