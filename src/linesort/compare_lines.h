// The order of the line sort: whole lines, letter case ignored.
#pragma once

#include <cstdint>
#include <string_view>

namespace linesort {

/// Negative, zero or positive as `a` sorts before, with or after `b`: bytes compared as
/// unsigned values with a to z folded onto A to Z, the LF taking part like any byte, and a
/// line that is a prefix of the other first.
int compare_lines(std::string_view a, std::string_view b);

/// The first eight bytes of a line folded, as a number: when two lines' keys differ, the
/// smaller key's line sorts first; when they are equal, only `compare_lines` can tell.
uint64_t line_key(std::string_view line);

}  // namespace linesort
