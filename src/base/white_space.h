// White space as C's formatted input and isspace in the C locale know it: the blank, tab, line
// feed, vertical tab, form feed and carriage return. The configuration files and the route
// lines are split at it.
#pragma once

namespace base {

inline constexpr bool is_white(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace base
