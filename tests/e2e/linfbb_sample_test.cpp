// The sample station of fbb.conf in examples/linfbb holds a route file as a station moved from
// DOS may still keep it: "V CALL.HIER..." routes the DOS BBS learnt, superseded ones with "#"
// written over their "V", the sysop's "P CALL.HIER..." lines, CR LF line ends, and one Ctrl-Z
// that closes the file.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

// Whether `line` (without its line end) is "K CALL.HIER..." with K one of `kinds`: a call of
// letters and digits, then one or more hierarchy levels, each a dot and letters or digits.
bool bbs_line(const std::string& line, const std::string& kinds) {
  if (line.size() < 4 || kinds.find(line[0]) == std::string::npos || line[1] != ' ') return false;
  int levels = 0;
  bool empty_part = true;
  for (size_t i = 2; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '.') {
      if (empty_part) return false;
      ++levels;
      empty_part = true;
    } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      empty_part = false;
    } else {
      return false;
    }
  }
  return levels >= 1 && !empty_part;
}

TEST(LinfbbSample, HoldsOnlyWhatTheDosBbsAndItsSysopWrite) {
  const std::string bytes =
      test_support::read_file(std::string(VASKEL_SOURCE_DIR) + "/examples/linfbb/data/hroute.sys");
  ASSERT_TRUE(bytes.ends_with("\r\n\x1A")) << "no Ctrl-Z closing the file";
  const std::string part = bytes.substr(0, bytes.size() - 1);
  EXPECT_EQ(part.find('\x1A'), std::string::npos);
  int kinds[3] = {0, 0, 0};
  for (size_t at = 0; at < part.size();) {
    const size_t end = part.find("\r\n", at);
    const std::string line = part.substr(at, end - at);
    EXPECT_TRUE(bbs_line(line, "VP#")) << testing::PrintToString(line);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    kinds[line[0] == 'V' ? 0 : line[0] == 'P' ? 1 : 2]++;
    at = end + 2;
  }
  // Each kind is there: routes learnt, the sysop's, superseded ones.
  EXPECT_GT(kinds[0], 0);
  EXPECT_GT(kinds[1], 0);
  EXPECT_GT(kinds[2], 0);
}

}  // namespace
