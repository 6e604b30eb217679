#include "linesort/compare_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace linesort {
namespace {

int sign(int v) {
  return (v > 0) - (v < 0);
}

TEST(CompareLines, FoldsLettersAndComparesUnsignedBytesWithTheLineEnd) {
  struct order_case {
    std::string a, b;
    int expected;  // sign of compare_lines(a, b)
  };
  const order_case cases[] = {
      {"abc\n", "ABC\n", 0},  // a to z fold onto A to Z
      {"q1abc = x\n", "Q1ABC = X\n", 0},
      {"[\n", "a\n", 1},        // folding happens before comparing: [ > A
      {"`\n", "A\n", 1},        // ` (0x60) > A (0x41) although ` < a
      {"\xE0\n", "\xC0\n", 1},  // only a to z fold, not accented bytes
      {"\x80\n", "z\n", 1},     // bytes from 0x80 up sort after ASCII
      {"\xFF", "\x7F", 1},
      {"AB\n", "ABC\n", -1},  // LF (10) sorts before C (67)
      {"AB", "AB\n", -1},     // a last line without LF before the same with LF
      {"AB", "ABC", -1},      // a prefix first
      {"", "A", -1},
      {"", "", 0},
      {"AB\n", "AB \n", -1},   // LF (10) before blank (32)
      {"A\x01\n", "A\n", -1},  // a control byte before LF
  };
  for (const order_case& c : cases) {
    EXPECT_EQ(sign(compare_lines(c.a, c.b)), c.expected) << '"' << c.a << "\" vs \"" << c.b << '"';
    EXPECT_EQ(sign(compare_lines(c.b, c.a)), -c.expected) << '"' << c.b << "\" vs \"" << c.a << '"';
  }
}

}  // namespace
}  // namespace linesort
