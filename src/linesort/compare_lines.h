// The order of the line sort: whole lines, letter case ignored.
#pragma once

#include <string_view>

namespace linesort {

/// Negative, zero or positive as `a` sorts before, with or after `b`: bytes compared as
/// unsigned values with a to z folded onto A to Z, the LF taking part like any byte, and a
/// line that is a prefix of the other first.
int compare_lines(std::string_view a, std::string_view b);

}  // namespace linesort
