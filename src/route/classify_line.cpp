#include "route/classify_line.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "base/white_space.h"

namespace route {

namespace {

// What each byte is to the scan, looked up instead of tested range by range.
// The scan reads the line as a C string, so a NUL (kEnd) stops it wherever it stands.
enum byte_class : uint8_t { kWhite = 1, kAlnum = 2, kFieldByte = 4, kDigit = 8, kEnd = 16 };

constexpr std::array<uint8_t, 256> byte_classes() {
  std::array<uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    const bool digit = c >= '0' && c <= '9';
    const bool alnum = digit || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    uint8_t k = 0;
    if (base::is_white(static_cast<char>(c))) k |= kWhite;
    if (alnum) k |= kAlnum | kFieldByte;
    if (c == '#') k |= kFieldByte;
    if (digit) k |= kDigit;
    if (c == 0) k |= kEnd;
    table[static_cast<size_t>(c)] = k;
  }
  return table;
}
constexpr std::array<uint8_t, 256> kClasses = byte_classes();

bool is(unsigned char c, unsigned k) {
  return (kClasses[c] & k) != 0;
}
bool is_digit(unsigned char c) {
  return is(c, kDigit);
}

// A cursor over the scanned text, stepping as formatted input does. The text is followed
// by a NUL, which is neither white space nor a byte of any token or run, so every step
// stops at the end of the text as at a NUL inside it, with no look at the length. The
// cursor counts the dots it steps over: only a token can hold one, as white space and runs
// of letters, digits and '#' cannot.
struct scanner {
  const unsigned char* p;
  int dots = 0;

  void skip_white() {
    while (is(*p, kWhite)) ++p;
  }
  // Takes one byte of a token: anything but white space and the NUL.
  bool token_byte() {
    if (is(*p, kWhite | kEnd)) return false;
    dots += *p++ == '.';
    return true;
  }
  // Skips white space, then a token of 1 to `most` bytes.
  bool skip_token(int most) {
    skip_white();
    if (!token_byte()) return false;
    for (int taken = 1; taken < most && token_byte(); ++taken) {
    }
    return true;
  }
  // Skips white space, then takes the longest non-empty run of bytes of class `k`.
  bool take_run(byte_class k) {
    skip_white();
    const unsigned char* start = p;
    while (is(*p, k)) ++p;
    return p > start;
  }
};

// The shape of a call sign of n bytes with `digits` digits, by its first and last byte.
bool callsign_shape(size_t n, long digits, unsigned char first, unsigned char last) {
  if (n < 4 || n > 8 || is_digit(last)) return false;
  if (digits == 1) return !is_digit(first);
  return digits == 2;
}

// At least two dots anywhere in the line: those the scan stepped over, and those after it
// up to the line's end (a NUL there is data).
bool has_two_dots(const scanner& s, const unsigned char* end) {
  int dots = s.dots;
  for (const unsigned char* p = s.p; p < end && dots < 2; ++p) dots += *p == '.';
  return dots >= 2;
}

}  // namespace

line_verdict classify_line(std::string_view line) {
  const std::string terminated(line);  // a NUL follows its bytes
  line_verdict verdict = classify_terminated_line(terminated);
  if (verdict.accepted())
    verdict.callsign = line.substr(static_cast<size_t>(verdict.callsign.data() - terminated.data()),
                                   verdict.callsign.size());
  return verdict;
}

line_verdict classify_terminated_line(std::string_view line) {
  constexpr line_verdict comment{discard_reason::comment, {}};
  constexpr line_verdict format{discard_reason::format, {}};
  constexpr line_verdict dots{discard_reason::dots, {}};
  constexpr line_verdict shape{discard_reason::callsign, {}};
  if (!line.empty() && line.front() == '#') return comment;

  const auto* begin = reinterpret_cast<const unsigned char*>(line.data());
  scanner s{begin};
  if (!s.skip_token(2)) return format;
  s.skip_white();
  const unsigned char* const callsign = s.p;
  if (!s.take_run(kAlnum)) return format;
  const size_t callsign_size = static_cast<size_t>(s.p - callsign);
  if (!s.skip_token(1)) return format;
  if (!s.take_run(kFieldByte)) return format;
  if (!s.skip_token(1)) return format;
  if (!s.take_run(kFieldByte)) return format;

  if (!has_two_dots(s, begin + line.size())) return dots;
  // The call sign holds letters and digits only: its digits are its bytes below 0x40.
  if (callsign_size < 4 || callsign_size > 8) return shape;
  long digits = 0;
  for (size_t i = 0; i < callsign_size; ++i) digits += callsign[i] < 0x40;
  if (!callsign_shape(callsign_size, digits, callsign[0], callsign[callsign_size - 1]))
    return shape;
  return {discard_reason::none, line.substr(static_cast<size_t>(callsign - begin), callsign_size)};
}

bool is_valid_callsign(std::string_view s) {
  if (s.empty()) return false;
  const auto digits = std::count_if(s.begin(), s.end(),
                                    [](char c) { return is_digit(static_cast<unsigned char>(c)); });
  return callsign_shape(s.size(), digits, static_cast<unsigned char>(s.front()),
                        static_cast<unsigned char>(s.back()));
}

}  // namespace route
