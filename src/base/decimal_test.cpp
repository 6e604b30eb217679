/*
 * Checks append_decimal at zero, both signs and both 64-bit limits, each time after an "=" that
 * must survive the append.
 */
#include "base/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace base {
namespace {

std::string decimal(int64_t value) {
  std::string text = "=";
  append_decimal(text, value);
  return text;
}

TEST(Decimal, PrintsAsThePatternPercentDDoes) {
  EXPECT_EQ(decimal(0), "=0");
  EXPECT_EQ(decimal(42), "=42");
  EXPECT_EQ(decimal(-7), "=-7");
  EXPECT_EQ(decimal(1234567890), "=1234567890");
  // Its magnitude, 2^63, does not fit int64_t; 19 digits and the sign fill kMaxDecimal's 20 bytes
  // exactly.
  EXPECT_EQ(decimal(std::numeric_limits<int64_t>::min()), "=-9223372036854775808");
  EXPECT_EQ(decimal(std::numeric_limits<int64_t>::max()), "=9223372036854775807");
}

}  // namespace
}  // namespace base
