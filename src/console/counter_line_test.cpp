#include "console/counter_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace console {
namespace {

// After every count the line reads as the pattern prints the same numbers, across the
// carries and the points where a field outgrows its width.
TEST(CounterLine, ReadsAsThePatternPrintsAfterEveryCount) {
  counter_line line({"a: ", " b: ", " c: ", "|\r"}, {{3, false}, {4, true}, {0, false}});
  int64_t a = 0, b = 0, c = 0;
  char expected[128];
  for (int step = 0; step < 30000; ++step) {
    switch (step % 7) {
      case 0:
      case 3:
        line.count(0), ++a;
        break;
      case 1:
      case 2:
      case 5:
        line.count(1), ++b;
        break;
      default:
        line.count(2), ++c;
    }
    std::snprintf(expected, sizeof expected, "a: %3lld b: %-4lld c: %lld|\r",
                  static_cast<long long>(a), static_cast<long long>(b), static_cast<long long>(c));
    ASSERT_EQ(line.view(), expected) << step;
  }
}

TEST(CounterLine, StartsAtZero) {
  const counter_line line({"Record validi: ", " su: ", "\r"}, {{9, false}, {9, true}});
  EXPECT_EQ(line.view(), "Record validi:         0 su: 0        \r");
}

// A field set to any value, then counted on: the layout follows both.
TEST(CounterLine, SetsAFieldAndCountsOnFromIt) {
  counter_line line({"v: ", " n: ", "\r"}, {{5, false}, {3, true}});
  line.set(0, 99999);
  line.set(1, 7);
  EXPECT_EQ(line.view(), "v: 99999 n: 7  \r");
  line.count(0);
  line.count(1);
  EXPECT_EQ(line.view(), "v: 100000 n: 8  \r");
  line.set(0, 3);
  line.count(0);
  EXPECT_EQ(line.view(), "v:     4 n: 8  \r");
}

}  // namespace
}  // namespace console
