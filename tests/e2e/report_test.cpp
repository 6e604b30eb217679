// The report every complete run leaves, VASKEL.RES: its bytes, its timestamp, its place,
// and a report that cannot be made.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "e2e/station.h"

namespace e2e {
namespace {

// Ten lines: two comments, one malformed, two repeating an earlier call sign.
const std::string kTenLines =
    dos("# stazione Q1XYZ\n"
        "X Q1ABC = Q1ABC.QA.QB\n"
        "X Q2DEF = Q2DEF.QA.QB\n"
        "X Q2DEF\n"
        "X Q3GHI = Q3GHI.QA.QB\n"
        "# vicini\n"
        "X q1abc = Q1ABC.QC.QD\n"
        "X Q4JKL = Q4JKL.QA.QB\n"
        "X Q5MNO = Q5MNO.QA.QB\n"
        "X Q4JKL = Q4JKL.QC.QD\n");
const std::string kTenVerdicts = "xkkxkxdkkd";
// What a complete run leaves of them in HROUTE.SYS.
const std::string kTenLinesCleaned =
    dos("X q1abc = Q1ABC.QC.QD\nX Q2DEF = Q2DEF.QA.QB\nX Q3GHI = Q3GHI.QA.QB\n"
        "X Q4JKL = Q4JKL.QC.QD\nX Q5MNO = Q5MNO.QA.QB\n");

// The timestamp of a report: the text of its fourth line.
std::string stamp_of(const std::string& report) {
  const size_t start = report.find("\r\n\r\n") + 4;
  return report.substr(start, report.find('\r', start) - start);
}

TEST(Report, CountsOfTheTenLineExample) {
  const station s;
  s.write("HROUTE.SYS", kTenLines);
  const run_result r = s.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, complete_run(kTenVerdicts));
  const std::string report = s.read("VASKEL.RES");
  EXPECT_TRUE(is_report(report, {10, 5, 2}, r));
  // The layout spelt out: DOS line ends, nothing after the last count.
  EXPECT_EQ(report, "\r\nVASKEL v 1.6 Manutenzione hroute\r\n\r\n" + stamp_of(report) +
                        "\r\nNumero record : 10\r\nRecord validi : 5\r\nRecord nulli  : 5"
                        "\r\nRecord doppi  : 2");
  EXPECT_EQ(s.read("HROUTE.SYS"), kTenLinesCleaned);
  EXPECT_EQ(s.read("HROUTE.OLD"), kTenLines);
  EXPECT_EQ(s.listing(), "HROUTE.OLD HROUTE.SYS INIT.SRV VASKEL.RES");
}

TEST(Report, TimestampFollowsTheTimeZone) {
  struct zone_case {
    std::string tz;
    long utc_offset;  // seconds east of UTC
  };
  const std::vector<zone_case> cases = {
      {"UTC0", 0},
      {"XXX-5:45", 5 * 3600 + 45 * 60},
      {"YYY+11", -11 * 3600},
      {"Asia/Kathmandu", 5 * 3600 + 45 * 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tz);
    if (c.tz.find('/') != std::string::npos &&
        !test_support::file_exists("/usr/share/zoneinfo/" + c.tz))
      continue;  // the zone's rules are not installed here
    const station s;
    s.write("HROUTE.SYS", kTenLines);
    run_options options;
    options.env = {{"TZ", c.tz}};
    const run_result r = s.run(options);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(is_report(s.read("VASKEL.RES"), {10, 5, 2}, r, c.utc_offset));
  }
}

TEST(Report, EachRunReplacesThePreviousReport) {
  // The first run counts in two digits, the second in one: nothing of the first is left.
  std::string input;
  for (int i = 0; i < 12; ++i) input += dos("X Q1ABC = Q1ABC.QA.QB\n");
  const station s;
  s.write("HROUTE.SYS", input);
  const run_result first = s.run();
  ASSERT_EQ(first.status, 0);
  ASSERT_TRUE(is_report(s.read("VASKEL.RES"), {12, 11, 11}, first));

  const run_result second = s.run();
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.out, complete_run("k"));
  EXPECT_TRUE(is_report(s.read("VASKEL.RES"), {1, 0, 0}, second));
  EXPECT_EQ(s.read("HROUTE.SYS"), dos("X Q1ABC = Q1ABC.QA.QB\n"));
  EXPECT_EQ(s.read("HROUTE.OLD"), dos("X Q1ABC = Q1ABC.QA.QB\n"));
  EXPECT_EQ(s.listing(), "HROUTE.OLD HROUTE.SYS INIT.SRV VASKEL.RES");
}

// Every path under `root`, relative to it, sorted and separated by blanks.
std::string tree(const std::string& root) {
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    paths.push_back(std::filesystem::relative(entry.path(), root).string());
  std::sort(paths.begin(), paths.end());
  std::string listing;
  for (const auto& path : paths) listing += (listing.empty() ? "" : " ") + path;
  return listing;
}

TEST(Report, PlacesNamedByTheFourteenthLine) {
  struct place_case {
    std::string line;         // the 14th meaningful line of INIT.SRV
    std::string cwd;          // the run's current directory, relative to drive C
    std::string report_path;  // as the run shows it
    std::string host_file;    // where the report lands, relative to drive C
  };
  const std::vector<place_case> cases = {
      {"C:\\FBB\\LOG\\", "", "C:\\FBB\\LOG\\VASKEL.RES", "FBB/LOG/VASKEL.RES"},
      {"c:/fbb/log/any.txt", "", "C:/FBB/LOG/VASKEL.RES", "FBB/LOG/VASKEL.RES"},
      {"C:\\FBB\\LOG", "", "C:\\FBB\\VASKEL.RES", "FBB/VASKEL.RES"},
      // No directory: the current directory, or the mapped directory of the drive named.
      {"any.txt", "FBB/LOG", "VASKEL.RES", "FBB/LOG/VASKEL.RES"},
      {"   ", "FBB/LOG", "VASKEL.RES", "FBB/LOG/VASKEL.RES"},
      {"C:ANY.TXT", "FBB/LOG", "C:VASKEL.RES", "VASKEL.RES"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const station s;
    std::filesystem::create_directory(s.path("LOG"));
    s.write("INIT.SRV", dos(init_srv("C:\\FBB\\", c.line)));
    s.write("HROUTE.SYS", kTenLines);
    run_options options;
    options.cwd = s.root() + "/" + c.cwd;
    const run_result r = s.run(options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, complete_run(kTenVerdicts, "C:\\FBB\\", c.report_path));
    EXPECT_TRUE(is_report(test_support::read_file(s.root() + "/" + c.host_file), {10, 5, 2}, r));
    std::vector<std::string> expected = {"FBB",          "FBB/HROUTE.OLD", "FBB/HROUTE.SYS",
                                         "FBB/INIT.SRV", "FBB/LOG",        c.host_file};
    std::sort(expected.begin(), expected.end());
    std::string listing;
    for (const auto& path : expected) listing += (listing.empty() ? "" : " ") + path;
    EXPECT_EQ(tree(s.root()), listing);
  }
}

TEST(Report, DirectoryThatDoesNotExist) {
  const station s;
  s.write("INIT.SRV", dos(init_srv("C:\\FBB\\", "C:\\FBB\\LOG\\")));
  s.write("HROUTE.SYS", kTenLines);
  const run_result r = s.run();
  EXPECT_EQ(r.status, 1);
  const std::string report_path = "C:\\FBB\\LOG\\VASKEL.RES";
  EXPECT_EQ(r.out, run_header(false, report_path) + pass_progress(kTenVerdicts) +
                       rename_and_write(5) + "\nCreo il file di report " + report_path +
                       "\nNon riesco ad aprire " + report_path);
  // The route work is complete.
  EXPECT_EQ(s.read("HROUTE.SYS"), kTenLinesCleaned);
  EXPECT_EQ(s.read("HROUTE.OLD"), kTenLines);
  EXPECT_EQ(s.listing(), "HROUTE.OLD HROUTE.SYS INIT.SRV");
}

TEST(Report, FailedWriteOfTheReport) {
  // The limit lets the one-record route file through but not the report.
  const station s;
  const std::string input = dos("X Q1ABC = Q1ABC.QA.QB\n");
  s.write("HROUTE.SYS", input);
  const std::string earlier = dos("\nVASKEL v 1.6 Manutenzione hroute\n\nuna volta");
  s.write("VASKEL.RES", earlier);
  run_options options;
  options.file_size_limit = 64;
  const run_result r = s.run(options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, run_header(false) + pass_progress("k") + rename_and_write(1) +
                       "\nCreo il file di report C:\\FBB\\VASKEL.RES\nErrore in scrittura\n\a\n");
  EXPECT_EQ(s.read("HROUTE.SYS"), input);
  EXPECT_EQ(s.read("HROUTE.OLD"), input);
  // The report is written beside VASKEL.RES and renamed over it: the earlier one stays whole,
  // and no partial report is left.
  EXPECT_EQ(s.read("VASKEL.RES"), earlier);
  EXPECT_EQ(s.listing(), "HROUTE.OLD HROUTE.SYS INIT.SRV VASKEL.RES");
}

// A report whose name or directory cannot take a new file: the step's message with the
// report's path, the path and the system's answer on standard error, the route work complete
// and no temporary left.
TEST(Report, ThatCannotBeMade) {
  struct unmade_case {
    const char* what;
    std::string report_line;  // the 14th meaningful line of INIT.SRV
    std::string in_the_way;   // a directory made at this name, when not empty
    std::string report_path;  // as the console shows it
    std::string host_path;    // as standard error names it, relative to the station
    std::string reason;
    std::string listing;  // of the station directory after the run
  };
  const unmade_case cases[] = {
      {"a directory at the report's name", "C:\\FBB\\", "VASKEL.RES", "C:\\FBB\\VASKEL.RES",
       "VASKEL.RES", std::strerror(EISDIR), "HROUTE.OLD HROUTE.SYS INIT.SRV VASKEL.RES"},
      {"a directory holding a file at the report's name", "C:\\FBB\\", "VASKEL.RES/X",
       "C:\\FBB\\VASKEL.RES", "VASKEL.RES", std::strerror(EISDIR),
       "HROUTE.OLD HROUTE.SYS INIT.SRV VASKEL.RES"},
      {"no such directory", "C:\\FBB\\LOG\\", "", "C:\\FBB\\LOG\\VASKEL.RES", "LOG/VASKEL.RES",
       std::strerror(ENOENT), "HROUTE.OLD HROUTE.SYS INIT.SRV"},
  };
  for (const unmade_case& c : cases) {
    SCOPED_TRACE(c.what);
    const station s;
    s.write("INIT.SRV", dos(init_srv("C:\\FBB\\", c.report_line)));
    s.write("HROUTE.SYS", kTenLines);
    if (!c.in_the_way.empty()) std::filesystem::create_directories(s.path(c.in_the_way));
    const run_result r = s.run();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, run_header(false, c.report_path) + pass_progress(kTenVerdicts) +
                         rename_and_write(5) + "\nCreo il file di report " + c.report_path +
                         "\nNon riesco ad aprire " + c.report_path);
    EXPECT_EQ(r.errors, "vaskel: " + s.path(c.host_path) + ": " + c.reason + "\n");
    EXPECT_EQ(s.read("HROUTE.SYS"), kTenLinesCleaned);
    EXPECT_EQ(s.read("HROUTE.OLD"), kTenLines);
    EXPECT_EQ(s.listing(), c.listing);
  }
}

// Temporaries of the report left by killed runs, under the names this program gives them and
// under the process-numbered names of earlier versions, go with the next run, and never keep
// it from its report. Nothing else goes: no directory, nothing a link points to, no other
// name, and no temporary that a live run holds.
TEST(Report, LeftoverTemporariesGoWithTheNextRun) {
  const station s;
  s.write("HROUTE.SYS", kTenLines);
  const test_support::scratch_dir outside;
  test_support::write_file(outside / "precious", "da non toccare");
  s.write("VASKEL.RES", "vecchio report");
  s.write("VASKEL.RES.%Zz9Yy8", "\r\nVASKEL v 1.6 Manutenzione hroute\r\n\r\n24/12");
  s.write("VASKEL.RES.%4242", "");
  std::filesystem::create_symlink(outside / "precious", s.path("VASKEL.RES.%abcdef"));
  std::filesystem::create_directory_symlink(outside.path(), s.path("VASKEL.RES.%ghijkl"));
  std::filesystem::create_directory(s.path("VASKEL.RES.%sub001"));
  s.write("VASKEL.RES.%keep", "");
  s.write("VASKEL.RES.%Live01", "");
  const int held = ::open(s.path("VASKEL.RES.%Live01").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const run_result r = s.run();
  ::close(held);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(r.out, complete_run(kTenVerdicts));
  EXPECT_TRUE(is_report(s.read("VASKEL.RES"), {10, 5, 2}, r));
  EXPECT_EQ(s.listing(),
            "HROUTE.OLD HROUTE.SYS INIT.SRV VASKEL.RES VASKEL.RES.%Live01 VASKEL.RES.%keep "
            "VASKEL.RES.%sub001");
  EXPECT_EQ(test_support::list_dir(outside.path()), "precious");
  EXPECT_EQ(test_support::read_file(outside / "precious"), "da non toccare");
}

}  // namespace
}  // namespace e2e
