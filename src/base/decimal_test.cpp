#include "base/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace base {
namespace {

std::string padded(int64_t value, int width, bool left) {
  char out[64];
  return std::string(out, put_padded(out, value, width, left));
}

TEST(Decimal, PrintsAsTheFormatPatternsDo) {
  EXPECT_EQ(padded(0, 9, false), "        0");
  EXPECT_EQ(padded(42, 9, true), "42       ");
  EXPECT_EQ(padded(-7, 5, true), "-7   ");
  EXPECT_EQ(padded(1234567890, 5, true), "1234567890");
  EXPECT_EQ(padded(std::numeric_limits<int64_t>::min(), 0, false), "-9223372036854775808");
  EXPECT_EQ(padded(std::numeric_limits<int64_t>::max(), 0, false), "9223372036854775807");
}

}  // namespace
}  // namespace base
