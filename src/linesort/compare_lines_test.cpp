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

// The order one byte at a time, as the rule states it.
int byte_order(const std::string& a, const std::string& b) {
  const auto fold = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const int x = fold(static_cast<unsigned char>(a[i]));
    const int y = fold(static_cast<unsigned char>(b[i]));
    if (x != y) return sign(x - y);
  }
  return sign(static_cast<int>(a.size()) - static_cast<int>(b.size()));
}

// Lines are compared many bytes at a time: every pair of bytes, at every place in the first
// and second word and the bytes after them, in lines of equal and of different lengths,
// keeps the order of the rule, and so does the key of the lines' first bytes.
TEST(CompareLines, EveryPairOfBytesAnywhereInTheLine) {
  const std::string base = "Ab1=x.Yz9Qm-Pw.#Ln\n";
  for (const size_t at : {size_t{0}, size_t{3}, size_t{7}, size_t{8}, size_t{12}, size_t{17}}) {
    for (int x = 0; x < 256; ++x) {
      for (int y = 0; y < 256; ++y) {
        std::string a = base.substr(0, at + 2);
        std::string b = base;
        a[at] = static_cast<char>(x);
        b[at] = static_cast<char>(y);
        for (const std::string& other : {b, b.substr(0, at + 1), b.substr(0, at + 2)}) {
          const int expected = byte_order(a, other);
          ASSERT_EQ(sign(compare_lines(a, other)), expected) << at << ' ' << x << ' ' << y;
          ASSERT_EQ(sign(compare_lines(other, a)), -expected) << at << ' ' << x << ' ' << y;
          const uint64_t ka = line_key(a);
          const uint64_t kb = line_key(other);
          if (ka != kb) {
            ASSERT_EQ(ka < kb ? -1 : 1, expected) << at << ' ' << x << ' ' << y;
          }
        }
      }
    }
  }
}

TEST(CompareLines, KeysOfShortLinesAndZeroBytes) {
  // Lines shorter than the key, and zero bytes where a shorter line has none.
  const std::string lines[] = {
      "",   "A",    "a",       "A\n",      std::string("A\0", 2), std::string("A\0\0", 3),
      "AB", "ab\n", "abcdefg", "abcdefgh", "abcdefghi",           "ABCDEFGH\n"};
  for (const std::string& a : lines) {
    for (const std::string& b : lines) {
      if (line_key(a) != line_key(b)) {
        EXPECT_EQ(line_key(a) < line_key(b) ? -1 : 1, byte_order(a, b)) << a << " vs " << b;
      }
    }
  }
  EXPECT_EQ(line_key("abcdefgh"), line_key("ABCDEFGHIJ"));
}

}  // namespace
}  // namespace linesort
