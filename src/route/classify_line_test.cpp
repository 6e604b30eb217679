#include "route/classify_line.h"

#include <gtest/gtest.h>

#include <string>

namespace route {
namespace {

struct line_case {
  std::string line;      // without its LF
  const char* callsign;  // null: discarded
};

// Judges each line as read, with its LF, and as the last line of a file, without it.
void expect_verdicts(const line_case* begin, const line_case* end) {
  for (const line_case* c = begin; c != end; ++c) {
    for (const std::string& line : {c->line + "\n", c->line}) {
      const line_verdict verdict = classify_line(line);
      SCOPED_TRACE("line \"" + line + "\"");
      if (c->callsign == nullptr) {
        EXPECT_FALSE(verdict.accepted()) << "call sign " << verdict.callsign;
        EXPECT_NE(verdict.reason, discard_reason::none);
      } else {
        EXPECT_TRUE(verdict.accepted());
        EXPECT_EQ(verdict.reason, discard_reason::none);
        EXPECT_EQ(verdict.callsign, c->callsign);
      }
    }
  }
}

TEST(ClassifyLine, RouteFileExamples) {
  const line_case cases[] = {
      {"# any text", nullptr},
      {"X Q1ABC = Q1ABC.QA.QB", "Q1ABC"},
      {"X Q1ABC = Q1ABC.QA", nullptr},
      {"X Q1ABC=Q1ABC.QA.QB", "Q1ABC"},
      {"XYZ Q1ABC = Q1ABC.QA.QB", nullptr},
      {"X Q1ABC", nullptr},
      {"", nullptr},
      {"     ", nullptr},
      {"X 1QABC = 1QABC.QA.QB", nullptr},
      {"X 12QAB = Q.A.B", "12QAB"},
      {"X Q1AB2 = Q1AB2.QA.QB", nullptr},
      {"X QAB = QAB.QA.QB", nullptr},
      {"X Q1ABCDEFG = Q.A.B", nullptr},
      {"X Q1A2B3C = Q.A.B", nullptr},
      {"X Q1ABC = #1.QA.QB", "Q1ABC"},
      // The call sign's shape: four to eight characters, the last not a digit, and exactly
      // one digit not in first place or exactly two digits anywhere else.
      {"X Q1AB = Q.A.B", "Q1AB"},
      {"X Q1ABCDEF = Q.A.B", "Q1ABCDEF"},
      {"X Q1A = Q.A.B", nullptr},
      {"X 1Q2AB = Q.A.B", "1Q2AB"},
      {"X Q12AB = Q.A.B", "Q12AB"},
      {"X QA12B = Q.A.B", "QA12B"},
      {"X Q1A2 = Q.A.B", nullptr},
      {"X QABCD = Q.A.B", nullptr},
      {"X 1234A = Q.A.B", nullptr},
      {"X 1ABC = Q.A.B", nullptr},
      {"X A1BC = Q.A.B", "A1BC"},
      {"X 12AB = Q.A.B", "12AB"},
      {"X ABC1D = Q.A.B", "ABC1D"},
      {"X ABCDEFG1 = Q.A.B", nullptr},
      {"X ABCDEF1G = Q.A.B", "ABCDEF1G"},
      {"X AB1CD2EF = Q.A.B", "AB1CD2EF"},
  };
  expect_verdicts(std::begin(cases), std::end(cases));
}

TEST(ClassifyLine, ScanDetails) {
  const line_case cases[] = {
      // Leading white space does not matter; tab, VT, FF and CR are white space too.
      {"    X Q1ABC = Q1ABC.QA.QB", "Q1ABC"},
      {"\tX\vQ1ABC\f=\rQ1ABC.QA.QB", "Q1ABC"},
      {"X  \t Q1ABC   =   Q1ABC.QA.QB  trailing words", "Q1ABC"},
      {"x q1abc = q1abc.qa.qb", "q1abc"},
      // The first token is one or two bytes; a call sign may follow it at once.
      {"XY Q1ABC = Q1ABC.QA.QB", "Q1ABC"},
      {"XYQ1ABC = Q1ABC.QA.QB", "Q1ABC"},
      {"XQ1ABC = Q1ABC.QA.QB", nullptr},  // the call sign read is 1ABC
      // The call sign ends at the first byte that is not a digit or a letter.
      {"X Q1ABC.QA.QB = x", "Q1ABC"},
      {"X Q1ABC-1 = Q1ABC.QA.QB", "Q1ABC"},  // "-" skipped, field 2 is 1, "=" skipped
      // Skipped single bytes, and fields 2 and 3 of any length.
      {"X Q1ABC==Q1ABC.QA.QB", nullptr},
      {"X Q1ABC = Q1ABC . QA.QB", "Q1ABC"},
      {"X Q1ABC = Q1ABC.", nullptr},
      {"X Q1ABC = Q1ABC. ..", nullptr},
      {"X Q1ABC = " + std::string(300, 'A') + "." + std::string(300, '#') + ".", "Q1ABC"},
      // "#" is a comment only as the first byte; elsewhere it is a token or a field byte.
      {" # Q1ABC = Q1ABC.QA.QB", "Q1ABC"},
      {"#X Q1ABC = Q1ABC.QA.QB", nullptr},
      {"X #Q1ABC = Q1ABC.QA.QB", nullptr},
      {"X Q1ABC # #.#.#", "Q1ABC"},
      // Bytes from 0x80 up are not white space.
      {"X \xA0Q1ABC = Q1ABC.QA.QB", nullptr},
      {"X\xA0 Q1ABC = Q1ABC.QA.QB", "Q1ABC"},
      {"X Q1ABC\xC4Q1ABC.QA.QB", "Q1ABC"},
      // The dots may stand anywhere in the line, in any field or after them.
      {"X Q1ABC = QA QB ..", "Q1ABC"},
      // ... in the tokens that are skipped, too.
      {". Q1ABC . QA = QB", "Q1ABC"},
      {".. Q1ABC = QA = QB", "Q1ABC"},
      {"X Q1ABC . QA . QB", "Q1ABC"},
      {"X Q1ABC . QA = QB", nullptr},
      {"X. Q1ABC = QA = QB.", "Q1ABC"},
      {"X Q1A.BC = Q1ABC.QA.QB", nullptr},  // the call sign read is Q1A
      // A NUL ends the scan, but the dot count sees every byte.
      {std::string("X Q1ABC = Q1ABC.QA\0.QB", 22), "Q1ABC"},
      {std::string("X Q1ABC = Q1ABC QA\0..", 21), "Q1ABC"},
      {std::string("X Q1ABC = Q1ABC\0.QA.QB", 22), nullptr},
      {std::string("X Q1ABC\0 = Q1ABC.QA.QB", 22), nullptr},
      {std::string("\0X Q1ABC = Q1ABC.QA.QB", 22), nullptr},
  };
  expect_verdicts(std::begin(cases), std::end(cases));
}

// A discarded line is discarded for the first test it fails, in the judge's order: comment,
// format, dots, call sign.
TEST(ClassifyLine, SaysWhyALineIsDiscarded) {
  struct reason_case {
    std::string line;
    discard_reason reason;
  };
  const reason_case cases[] = {
      {"# X Q1ABC = Q1ABC.QA.QB", discard_reason::comment},
      {"#", discard_reason::comment},
      {"", discard_reason::format},
      {"   ", discard_reason::format},
      {"X", discard_reason::format},
      {"X Q1ABC", discard_reason::format},
      {"X Q1ABC = ..", discard_reason::format},
      {"X Q1ABC = Q1ABC", discard_reason::format},
      {"X .. = ..", discard_reason::format},  // no call sign, though two dots
      {"X 1QABC = 1QABC", discard_reason::format},
      {"X Q1ABC = Q1ABC.QA", discard_reason::dots},
      {"X 1QABC = 1QABC.QA", discard_reason::dots},  // a bad call sign and one dot
      {"X 1QABC = 1QABC.QA.QB", discard_reason::callsign},
      {"X QAB = QAB.QA.QB", discard_reason::callsign},
      {"X Q1ABCDEFG = Q.A.B", discard_reason::callsign},
      {"X Q1AB2 = Q.A.B", discard_reason::callsign},
      {"X Q1ABC = Q1ABC.QA.QB", discard_reason::none},
  };
  for (const reason_case& c : cases) {
    for (const std::string& line : {c.line + "\n", c.line}) {
      EXPECT_EQ(classify_line(line).reason, c.reason) << "line \"" << line << "\"";
    }
  }
}

}  // namespace
}  // namespace route
