// Which lines of the route file are usable route records.
#pragma once

#include <cstdint>
#include <string_view>

namespace route {

/// Why a line is not a route record: the first of the judge's tests that it fails.
enum class discard_reason : uint8_t {
  none,      // not discarded
  comment,   // its first byte is "#"
  format,    // fewer than three fields: type token and call sign, then two address fields
  dots,      // fewer than two dots
  callsign,  // a call sign of the wrong shape
};

/// The verdict on one line: accepted with its call sign (a view into the line), or discarded
/// for a reason.
struct line_verdict {
  discard_reason reason = discard_reason::none;
  std::string_view callsign;

  bool accepted() const { return reason == discard_reason::none; }
};

/// Judges a line: not a comment, a type token, a call sign and two address fields as the
/// route file lays them out, at least two dots, and a call sign of the right shape.
line_verdict classify_line(std::string_view line);

/// The same for a line followed in memory by a NUL byte, as `read_line` leaves it: judged
/// where it lies, without a copy.
line_verdict classify_terminated_line(std::string_view line);

/// Four to eight characters, the last not a digit, and exactly one digit not in first place
/// or exactly two digits anywhere else.
bool is_valid_callsign(std::string_view callsign);

}  // namespace route
