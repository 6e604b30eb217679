// The sample Linux station in examples/linfbb holds only what the BBS, its sysop and the
// BBS's DOS predecessor write into a route file: "V CALL.HIER..." routes the BBS learnt,
// superseded ones with "#" written over their "V", the sysop's "P CALL.HIER..." lines, CR LF
// line ends, and a DOS-era part that ends in a Ctrl-Z with the Linux BBS's routes after it.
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

TEST(LinfbbSample, HoldsOnlyWhatTheBbsAndItsSysopWrite) {
  const std::string bytes =
      test_support::read_file(std::string(VASKEL_SOURCE_DIR) + "/examples/linfbb/data/hroute.sys");
  const size_t ctrl_z = bytes.find('\x1A');
  ASSERT_NE(ctrl_z, std::string::npos) << "no DOS-era part";
  EXPECT_EQ(bytes.find('\x1A', ctrl_z + 1), std::string::npos);
  ASSERT_GT(ctrl_z, 0u);
  EXPECT_TRUE(bytes.substr(0, ctrl_z).ends_with("\r\n"));
  ASSERT_LT(ctrl_z + 1, bytes.size()) << "no routes after the DOS-era part";
  int kinds[3] = {0, 0, 0};
  for (const std::string& part : {bytes.substr(0, ctrl_z), bytes.substr(ctrl_z + 1)}) {
    ASSERT_TRUE(part.ends_with("\r\n"));
    for (size_t at = 0; at < part.size();) {
      const size_t end = part.find("\r\n", at);
      const std::string line = part.substr(at, end - at);
      EXPECT_TRUE(bbs_line(line, "VP#")) << testing::PrintToString(line);
      EXPECT_EQ(line.find('\n'), std::string::npos);
      kinds[line[0] == 'V' ? 0 : line[0] == 'P' ? 1 : 2]++;
      at = end + 2;
    }
  }
  // Each kind is there: routes learnt, the sysop's, superseded ones.
  EXPECT_GT(kinds[0], 0);
  EXPECT_GT(kinds[1], 0);
  EXPECT_GT(kinds[2], 0);
}

}  // namespace
