// A route file too large for the checkers' time: one line of 100 MB, with no line end. The
// run must end normally and keep the old route file byte for byte.
#include <gtest/gtest.h>

#include "e2e/station.h"

namespace e2e {
namespace {

TEST(BadInput, OneLineOfAHundredMegabytes) {
  // A route record over and over with no line end: 1265823 pieces, each judged on its own.
  std::string line;
  line.reserve(100'000'000);
  while (line.size() < 100'000'000) line += "X Q1ABC = Q1ABC.QA.QB ";
  line.resize(100'000'000);
  const station s;
  s.write("HROUTE.SYS", line);
  const run_result r = s.run_with({"/S"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(s.read("HROUTE.OLD") == line);
  EXPECT_EQ(count_in_report(s.read("VASKEL.RES"), "Numero record : "), "1265823");
  EXPECT_EQ(test_support::list_dir(s.fbb_dir()), "HROUTE.OLD HROUTE.SYS INIT.SRV VASKEL.RES");
}

}  // namespace
}  // namespace e2e
