#include "maintenance/classify_line.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace maintenance {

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
    if (c == ' ' || (c >= '\t' && c <= '\r')) k |= kWhite;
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

// A cursor over the scanned text, stepping as formatted input does. It counts the dots it
// steps over: only a skipped token can hold one, as white space and runs of letters,
// digits and '#' cannot.
struct scanner {
  const unsigned char* p;
  const unsigned char* end;
  int dots = 0;

  void skip_white() {
    while (p < end && is(*p, kWhite)) ++p;
  }
  // Skips white space, then a token of 1 to `most` non-white bytes.
  bool skip_token(int most) {
    skip_white();
    const unsigned char* start = p;
    while (p < end && p - start < most && !is(*p, kWhite | kEnd)) dots += *p++ == '.';
    return p > start;
  }
  // Skips white space, then takes the longest non-empty run of bytes of class `k`.
  bool take_run(byte_class k) {
    skip_white();
    const unsigned char* start = p;
    while (p < end && is(*p, k)) ++p;
    return p > start;
  }
  // The same for a run of letters and digits, counting its digits as it goes.
  bool take_alnum_run(std::string_view* run, long* digits) {
    skip_white();
    const unsigned char* start = p;
    long n = 0;
    for (uint8_t k; p < end && ((k = kClasses[*p]) & kAlnum) != 0; ++p) n += (k & kDigit) != 0;
    *run = {reinterpret_cast<const char*>(start), size_t(p - start)};
    *digits = n;
    return p > start;
  }
};

// The shape of a call sign of n bytes with `digits` digits, by its first and last byte.
bool callsign_shape(size_t n, long digits, unsigned char first, unsigned char last) {
  if (n < 4 || n > 8 || is_digit(last)) return false;
  if (digits == 1) return !is_digit(first);
  return digits == 2;
}

// At least two dots anywhere in the line: those the scan stepped over, and those after it.
bool has_two_dots(const scanner& s) {
  int dots = s.dots;
  for (const unsigned char* p = s.p; p < s.end && dots < 2; ++p) dots += *p == '.';
  return dots >= 2;
}

}  // namespace

line_verdict classify_line(std::string_view line) {
  if (!line.empty() && line.front() == '#') return {};

  const auto* begin = reinterpret_cast<const unsigned char*>(line.data());
  scanner s{begin, begin + line.size()};
  std::string_view callsign;
  long digits = 0;
  if (!s.skip_token(2)) return {};
  if (!s.take_alnum_run(&callsign, &digits)) return {};
  if (!s.skip_token(1)) return {};
  if (!s.take_run(kFieldByte)) return {};
  if (!s.skip_token(1)) return {};
  if (!s.take_run(kFieldByte)) return {};

  if (!has_two_dots(s)) return {};
  // The call sign holds letters and digits only, so its digits are those counted.
  const auto* c = reinterpret_cast<const unsigned char*>(callsign.data());
  if (!callsign_shape(callsign.size(), digits, c[0], c[callsign.size() - 1])) return {};
  return {true, callsign};
}

bool is_valid_callsign(std::string_view s) {
  if (s.empty()) return false;
  const auto digits = std::count_if(s.begin(), s.end(),
                                    [](char c) { return is_digit(static_cast<unsigned char>(c)); });
  return callsign_shape(s.size(), digits, static_cast<unsigned char>(s.front()),
                        static_cast<unsigned char>(s.back()));
}

}  // namespace maintenance
