#include "console/texts.h"

#include <gtest/gtest.h>

namespace console::texts {
namespace {

TEST(Texts, DroppedLineShowsEveryControlByteAsText) {
  struct shown_case {
    std::string text;
    std::string entry;
  };
  const shown_case cases[] = {
      {"plain text\n", "7\tformato\tplain text\n"},
      {"no LF", "7\tformato\tno LF\n"},
      {"\n", "7\tformato\t\n"},
      {"a\tb\\c\n", "7\tformato\ta\\tb\\\\c\n"},
      {"\x1B[2J\a\r\x7F\x1F ~\n", "7\tformato\t\\x1b[2J\\x07\\x0d\\x7f\\x1f ~\n"},
      {std::string("\0\x01\x0A\n", 4), "7\tformato\t\\x00\\x01\\x0a\n"},
      {"\x80\xB0\xDB\xFF\n", "7\tformato\t\x80\xB0\xDB\xFF\n"},
  };
  for (const shown_case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(dropped_line(7, reason_format, c.text), c.entry);
  }
  EXPECT_EQ(dropped_line_start(123, reason_after_end), "123\tdopo Ctrl-Z\t");
}

}  // namespace
}  // namespace console::texts
