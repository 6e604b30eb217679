// Whole maintenance runs without /S: the console bytes, the files left, the exit status.
#include <gtest/gtest.h>

#include "e2e/station.h"

namespace e2e {
namespace {

TEST(MaintenanceRun, CleansTheRouteFileAndKeepsTheOldOne) {
  const station s;
  const std::string input = dos(
      "# commento\n"
      "X Q1ABC = Q1ABC.QA.QB\n"
      "X Q1ABC = Q1ABC.QA\n"
      "X q2def = Q2DEF.QA.QB\n"
      "X Q2DEF = Q2DEF.QC.QD\n");
  s.write("HROUTE.SYS", input);
  const run_result r = s.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(s.read("HROUTE.OLD"), input);
  EXPECT_EQ(s.read("HROUTE.SYS"), dos("X Q1ABC = Q1ABC.QA.QB\nX Q2DEF = Q2DEF.QC.QD\n"));
  const std::string expected =
      run_header(false) + progress(1, 0, 0) + progress(2, 1, 0) + progress(3, 1, 0) +
      progress(4, 2, 0) + progress(5, 2, 0) +
      "\nRinomino C:\\FBB\\HROUTE.SYS in C:\\FBB\\HROUTE.OLD  ok.\n"
      "Scrivo il record # 1       in C:\\FBB\\HROUTE.SYS"
      "Scrivo il record # 2       in C:\\FBB\\HROUTE.SYS  ok."
      "\nCreo il file di report C:\\FBB\\VASKEL.RES  ok.\n\nTerminato..";
  EXPECT_EQ(r.out, expected);
}

}  // namespace
}  // namespace e2e
