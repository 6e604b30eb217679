#include "base/decimal.h"

namespace base {

char* put_decimal(char* out, int64_t value) {
  // Work on the magnitude as unsigned, so the smallest value has one too.
  uint64_t magnitude = static_cast<uint64_t>(value);
  if (value < 0) {
    *out++ = '-';
    magnitude = ~magnitude + 1;
  }
  char digits[kMaxDecimal];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (n > 0) *out++ = digits[--n];
  return out;
}

void append_decimal(std::string& text, int64_t value) {
  char digits[kMaxDecimal + 1];
  text.append(digits, put_decimal(digits, value));
}

}  // namespace base
