#include "console/error_lines.h"

#include <gtest/gtest.h>

namespace console {
namespace {

// Whatever bytes a line was made with, standard error gets its line ends and nothing else
// that acts on a terminal; bytes already shown as text stay as they are.
TEST(ErrorLines, NoControlByteButTheLineEndsReachesStandardError) {
  std::string console_text;
  screen out(&console_text);
  std::string errors;
  error_lines lines{&errors};
  tell(lines, out, "vaskel: /a\x1b[2J\x07\rb\tc\\x1b\\\\d\x7f: answer\nvaskel: second\n");
  EXPECT_EQ(errors, "vaskel: /a\\x1b[2J\\x07\\x0db\\tc\\x1b\\\\d\\x7f: answer\nvaskel: second\n");
}

}  // namespace
}  // namespace console
