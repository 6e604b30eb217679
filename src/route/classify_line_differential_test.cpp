// classify_line against the C library's own formatted input, on many generated lines: the
// scan of sscanf with the route file's pattern, buffers as long as the line, must find its
// three fields exactly when classify_line accepts the layout, with the same call sign, and
// the verdict must then follow from the dots and the call sign's shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "route/classify_line.h"

namespace route {
namespace {

struct formatted_input_verdict {
  bool accepted = false;
  std::string callsign;
};

formatted_input_verdict by_formatted_input(const std::string& line) {
  if (!line.empty() && line[0] == '#') return {};
  std::vector<char> callsign(line.size() + 1), field2(line.size() + 1), field3(line.size() + 1);
  const int fields =
      std::sscanf(line.c_str(), "%*2s %[0-9A-Za-z] %*1s %[#0-9A-Za-z] %*1s %[#0-9A-Za-z]",
                  callsign.data(), field2.data(), field3.data());
  if (fields != 3) return {};
  if (std::count(line.begin(), line.end(), '.') < 2) return {};
  if (!is_valid_callsign(callsign.data())) return {};
  return {true, callsign.data()};
}

// Lines built from the pieces the pattern cares about, so that most come near the edge
// between kept and dropped: tokens of one to three bytes, call signs of every shape, the
// separators, fields with "#" and dots, every kind of white space, and stray bytes.
std::string generated_line(std::mt19937& random) {
  static const std::vector<std::string> pieces = {
      "X",     "XY",    "XYZ",   "P",   "#",         "=",       ":",    ".",     "..",
      " ",     "  ",    "\t",    "\v",  "\f",        "\r",      "\n",   "Q1ABC", "q1abc",
      "1QABC", "12QAB", "Q1AB2", "QAB", "Q1ABCDEFG", "Q1A2B3C", "Q12",  "QA.QB", "Q1ABC.QA.QB",
      "#1.QA", "#",     "-",     "/",   "\x01",      "\x7f",    "\x80", "\xe8",  "\xff",
      "\0",    "0",     "Z",     "z9",  "_"};
  std::string line;
  const int count = std::uniform_int_distribution<int>(0, 12)(random);
  for (int i = 0; i < count; ++i)
    line += pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(random)];
  if (random() % 8 == 0) line.insert(0, std::string(random() % 4, ' '));
  return line;
}

TEST(ClassifyLineDifferential, AgreesWithFormattedInputOnGeneratedLines) {
  std::mt19937 random(1234);
  int kept = 0;
  constexpr int kLines = 300000;
  for (int n = 0; n < kLines; ++n) {
    const std::string line = generated_line(random);
    const line_verdict verdict = classify_line(line);
    const formatted_input_verdict expected = by_formatted_input(line);
    ASSERT_EQ(verdict.accepted(), expected.accepted) << "line: \"" << line << "\"";
    if (expected.accepted) {
      ASSERT_EQ(verdict.callsign, expected.callsign) << "line: \"" << line << "\"";
      ++kept;
    }
  }
  // The generator reaches both verdicts often.
  EXPECT_GT(kept, kLines / 100);
  EXPECT_LT(kept, kLines / 2);
}

TEST(ClassifyLineDifferential, AgreesWithFormattedInputOnRandomBytes) {
  std::mt19937 random(99);
  for (int n = 0; n < 100000; ++n) {
    std::string line(std::uniform_int_distribution<size_t>(0, 60)(random), ' ');
    for (char& c : line)
      c = static_cast<char>(random() % 4 == 0 ? random() : "Q1A .=#\t"[random() % 8]);
    const line_verdict verdict = classify_line(line);
    const formatted_input_verdict expected = by_formatted_input(line);
    ASSERT_EQ(verdict.accepted(), expected.accepted) << "line: \"" << line << "\"";
    if (expected.accepted) {
      ASSERT_EQ(verdict.callsign, expected.callsign);
    }
  }
}

}  // namespace
}  // namespace route
