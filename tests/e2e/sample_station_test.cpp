// The bundled sample station, run as an operator would run it: the results must match what
// its generator recorded for every line it made.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/station.h"

namespace e2e {
namespace {

// Two passes, without and with /S, each copy the sample into a fresh station and run it there, so
// the source tree stays unchanged. The files left behind are compared whole with the recorded
// ones, the report after its time is masked, while the console is checked only at its start and
// end.
const std::string sample = std::string(VASKEL_SOURCE_DIR) + "/examples/station";
const std::string expected = std::string(VASKEL_SOURCE_DIR) + "/tests/sample";

// The report with its timestamp line blanked, so the rest compares exactly.
std::string report_without_time(std::string report) {
  const std::string before_stamp = "\r\n\r\n";
  // The search starts at 2 to skip the line end that opens the report.
  const size_t stamp = report.find(before_stamp, 2);
  const size_t after = report.find("\r\n", stamp + before_stamp.size());
  if (stamp == std::string::npos || after == std::string::npos) return report;
  const std::string time = report.substr(stamp + 4, after - stamp - 4);
  // "%d/%m/%Y ore %H.%M.%S"
  EXPECT_EQ(time.size(), 23u) << time;
  EXPECT_EQ(time.substr(10, 5), " ore ") << time;
  return report.replace(stamp + 4, after - stamp - 4, "<ora>");
}

TEST(SampleStation, RunsCleanAndSortedAsItsGeneratorRecorded) {
  const std::string counts = test_support::read_file(expected + "/counts");
  const std::string original = test_support::read_file(sample + "/SYSTEM/HROUTE.SYS");
  for (const bool sort : {false, true}) {
    SCOPED_TRACE(sort ? "/S" : "no option");
    const station s;
    // A new station already holds an INIT.SRV; without overwrite_existing the copy would throw on
    // a file of that name.
    std::filesystem::copy(sample, s.fbb_dir(),
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    const run_result r =
        s.run_with(sort ? std::vector<std::string>{"/S"} : std::vector<std::string>{});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(s.read("SYSTEM/HROUTE.OLD"), original);
    EXPECT_EQ(
        s.read("SYSTEM/HROUTE.SYS"),
        test_support::read_file(expected + (sort ? "/HROUTE.SYS.sorted" : "/HROUTE.SYS.cleaned")));
    // The last byte of the counts is dropped because the report ends without a line end.
    EXPECT_EQ(
        report_without_time(s.read("VASKEL.RES")),
        dos("\nVASKEL v 1.6 Manutenzione hroute\n\n<ora>\n" + counts.substr(0, counts.size() - 1)));
    EXPECT_EQ(test_support::list_dir(s.fbb_dir()), "INIT.SRV SYSTEM VASKEL.RES");
    EXPECT_EQ(test_support::list_dir(s.path("SYSTEM")), "HROUTE.OLD HROUTE.SYS");

    EXPECT_EQ(r.out.substr(0, run_header(sort).size()), run_header(sort));
    // The number is padded to seven columns, and 189 records are too few for the sort to print
    // dots.
    const std::string closing =
        std::string("Scrivo il record # 189     in C:\\FBB\\SYSTEM\\HROUTE.SYS  ok.") +
        (sort ? "\nOrdinamento record    ok\nScrivo C:\\FBB\\SYSTEM\\HROUTE.SYS  ok" : "") +
        "\nCreo il file di report C:\\FBB\\VASKEL.RES  ok.\n\nTerminato..";
    // On shorter output the subtraction below would wrap around and substr would throw.
    ASSERT_GE(r.out.size(), closing.size());
    EXPECT_EQ(r.out.substr(r.out.size() - closing.size()), closing);
  }
}

}  // namespace
}  // namespace e2e
