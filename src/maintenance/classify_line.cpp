#include "maintenance/classify_line.h"

#include <algorithm>
#include <cstring>

namespace maintenance {

namespace {

bool is_white(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_alnum(unsigned char c) {
  return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_field_byte(unsigned char c) { return c == '#' || is_alnum(c); }

// A cursor over the scanned text, stepping as formatted input does.
struct scanner {
  const unsigned char* p;
  const unsigned char* end;

  void skip_white() {
    while (p < end && is_white(*p)) ++p;
  }
  // Skips white space, then a token of 1 to `most` non-white bytes.
  bool skip_token(int most) {
    skip_white();
    const unsigned char* start = p;
    while (p < end && p - start < most && !is_white(*p)) ++p;
    return p > start;
  }
  // The longest non-empty run of bytes passing `accepts`.
  template <typename Accepts>
  bool take_run(Accepts accepts, std::string_view* run) {
    const unsigned char* start = p;
    while (p < end && accepts(*p)) ++p;
    if (p == start) return false;
    if (run != nullptr) *run = {reinterpret_cast<const char*>(start), size_t(p - start)};
    return true;
  }
};

}  // namespace

line_verdict classify_line(std::string_view line) {
  if (!line.empty() && line.front() == '#') return {};

  // The scan reads the line as a C string: it ends at the first NUL.
  const size_t nul = line.find('\0');
  const std::string_view scanned = line.substr(0, nul);
  const auto* begin = reinterpret_cast<const unsigned char*>(scanned.data());
  scanner s{begin, begin + scanned.size()};
  std::string_view callsign;
  if (!s.skip_token(2)) return {};
  s.skip_white();
  if (!s.take_run(is_alnum, &callsign)) return {};
  if (!s.skip_token(1)) return {};
  s.skip_white();
  if (!s.take_run(is_field_byte, nullptr)) return {};
  if (!s.skip_token(1)) return {};
  s.skip_white();
  if (!s.take_run(is_field_byte, nullptr)) return {};

  if (std::count(line.begin(), line.end(), '.') < 2) return {};
  if (!is_valid_callsign(callsign)) return {};
  return {true, callsign};
}

bool is_valid_callsign(std::string_view s) {
  const size_t n = s.size();
  if (n < 4 || n > 8) return false;
  if (is_digit(static_cast<unsigned char>(s.back()))) return false;
  const auto digits = std::count_if(s.begin(), s.end() - 1,
                                    [](char c) { return is_digit(static_cast<unsigned char>(c)); });
  if (digits == 1) return !is_digit(static_cast<unsigned char>(s.front()));
  return digits == 2;
}

}  // namespace maintenance
