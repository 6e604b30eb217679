// Signed decimals as the patterns %d, %9d and %-9d print them, without a formatting call:
// the progress lines print several numbers for every line read.
#pragma once

#include <cstdint>
#include <string>

namespace base {

/// The most bytes a signed 64-bit decimal needs.
inline constexpr int kMaxDecimal = 20;

/// Writes `value` at `out` and returns the end.
char* put_decimal(char* out, int64_t value);

/// Appends `value` as %d prints it.
void append_decimal(std::string& text, int64_t value);

}  // namespace base
