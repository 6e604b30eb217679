// Whole maintenance runs with /S: the console bytes, every file left, the exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "e2e/station.h"
#include "sort_oracle.h"

namespace e2e {
namespace {

using test_support::first_difference;
using test_support::joined;
using test_support::list_dir;
using test_support::read_file;
using test_support::sorted_as_the_line_sort;

// The route record of the n-th call sign, every third in small letters, so that the sort
// must fold letter case to order them.
std::string record(size_t n) {
  std::string line = numbered_record(long(n));
  if (n % 3 == 0)
    for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return line;
}

// The console text of a run over `records` route lines, all of them valid and distinct, up
// to and including the record writer's "  ok.".
std::string maintenance_console(size_t records) {
  std::string out = run_header(true);
  for (size_t i = 1; i <= records; ++i) out += progress(long(i), 0, 0);
  out += progress(long(records), 0, 0);  // the final counts
  out += "\nRinomino C:\\FBB\\HROUTE.SYS in C:\\FBB\\HROUTE.OLD  ok.\n";
  for (size_t i = 1; i <= records; ++i) {
    char line[80];
    std::snprintf(line, sizeof line, "Scrivo il record # %-7zu in C:\\FBB\\HROUTE.SYS", i);
    out += line;
  }
  return out + "  ok.";
}

const std::string kReportTail = "\nCreo il file di report C:\\FBB\\VASKEL.RES  ok.\n\nTerminato..";

TEST(SortRun, SortsTheCleanedRouteFile) {
  const station s;
  const std::string input =
      dos("# commento\n"
          "X q2def = Q2DEF.QA.QB\n"
          "X Q1ABC = Q1ABC.QA.QB\n"
          "X Q2DEF = Q2DEF.QC.QD\n"
          "B q1abb = Q1ABB.QA.QB\n"
          "X q1abd = Q1ABD.QA.QB\n");
  s.write("HROUTE.SYS", input);
  const run_result r = s.run_with({"/s"});
  EXPECT_EQ(r.status, 0);
  const std::string expected = run_header(true) + progress(1, 0, 0) + progress(2, 1, 0) +
                               progress(3, 1, 0) + progress(4, 1, 0) + progress(5, 2, 1) +
                               progress(6, 2, 1) + progress(6, 2, 1) +
                               "\nRinomino C:\\FBB\\HROUTE.SYS in C:\\FBB\\HROUTE.OLD  ok.\n"
                               "Scrivo il record # 1       in C:\\FBB\\HROUTE.SYS"
                               "Scrivo il record # 2       in C:\\FBB\\HROUTE.SYS"
                               "Scrivo il record # 3       in C:\\FBB\\HROUTE.SYS"
                               "Scrivo il record # 4       in C:\\FBB\\HROUTE.SYS  ok."
                               "\nOrdinamento record    ok\nScrivo C:\\FBB\\HROUTE.SYS  ok" +
                               kReportTail;
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(s.read("HROUTE.SYS"),
            dos("B q1abb = Q1ABB.QA.QB\nX Q1ABC = Q1ABC.QA.QB\nX q1abd = Q1ABD.QA.QB\n"
                "X Q2DEF = Q2DEF.QC.QD\n"));
  EXPECT_EQ(s.read("HROUTE.OLD"), input);
  EXPECT_TRUE(is_report(s.read("VASKEL.RES"), {6, 2, 1}, r));
  EXPECT_EQ(list_dir(s.fbb_dir()), "HROUTE.OLD HROUTE.SYS INIT.SRV VASKEL.RES");
}

// 2 x 1024 + 452 records: three runs and two merges, with dots; the last line lacks its LF
// and sorts first, so it gets a line end in the result.
TEST(SortRun, RunsAndMergesWithTheirDots) {
  const station s;
  std::vector<std::string> lines;
  for (size_t i = 0; i < 2 * 1024 + 451; ++i) lines.push_back(record(i));
  lines.push_back("X A1AAA = A1AAA.QA.QB");
  s.write("HROUTE.SYS", dos(joined(lines)));
  const run_result r = s.run_with({"/S"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(first_difference(r.out, maintenance_console(lines.size()) +
                                        "\nOrdinamento record..    ok\n"
                                        "Scrivo C:\\FBB\\HROUTE.SYS..  ok" +
                                        kReportTail),
            "");
  std::vector<std::string> expected = sorted_as_the_line_sort(lines);
  ASSERT_EQ(expected.front(), "X A1AAA = A1AAA.QA.QB");
  expected.front() += "\n";
  EXPECT_EQ(first_difference(s.read("HROUTE.SYS"), dos(joined(expected))), "");
  EXPECT_EQ(s.read("HROUTE.OLD"), dos(joined(lines)));
  EXPECT_TRUE(is_report(s.read("VASKEL.RES"), {long(lines.size()), 0, 0}, r));
  EXPECT_EQ(list_dir(s.fbb_dir()), "HROUTE.OLD HROUTE.SYS INIT.SRV VASKEL.RES");
}

// A station whose drive C lies on another file system than the current directory, so the
// sorted result is copied into place.
class far_station {
 public:
  far_station() : other_(here_.path()) {
    if (other_.path().empty()) return;
    const test_support::env_guard temporary_there("TMPDIR", other_.path().c_str());
    station_.emplace();
  }
  bool found() const { return station_.has_value(); }
  const station& s() const { return *station_; }
  const std::string& cwd() const { return here_.path(); }
  run_result run_sorting(long file_size_limit = -1) const {
    run_options options;
    options.args = {"/S"};
    options.cwd = here_.path();
    options.file_size_limit = file_size_limit;
    return station_->run(options);
  }

 private:
  test_support::scratch_dir here_;
  test_support::other_file_system_dir other_;
  std::optional<station> station_;
};

struct stat stat_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

TEST(SortRun, CopiesTheResultAcrossFileSystems) {
  const far_station far;
  if (!far.found()) GTEST_SKIP() << "no second file system found beside " << far.cwd();
  const station& s = far.s();
  ASSERT_NE(stat_of(s.fbb_dir()).st_dev, stat_of(far.cwd()).st_dev);
  std::vector<std::string> lines;
  for (size_t i = 0; i < 1100; ++i) lines.push_back(record(i));
  s.write("HROUTE.SYS", dos(joined(lines)));
  ASSERT_EQ(::chmod(s.path("HROUTE.SYS").c_str(), 0640), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(s.path("HROUTE.SYS").c_str(), 1234, 5678), 0);
  }
  const run_result r = far.run_sorting();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(first_difference(r.out, maintenance_console(lines.size()) +
                                        "\nOrdinamento record.    ok\n"
                                        "Scrivo C:\\FBB\\HROUTE.SYS.  ok" +
                                        kReportTail),
            "");
  EXPECT_EQ(first_difference(s.read("HROUTE.SYS"), dos(joined(sorted_as_the_line_sort(lines)))),
            "");
  EXPECT_EQ(s.read("HROUTE.OLD"), dos(joined(lines)));
  EXPECT_TRUE(is_report(s.read("VASKEL.RES"), {long(lines.size()), 0, 0}, r));
  const struct stat st = stat_of(s.path("HROUTE.SYS"));
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
  }
  EXPECT_EQ(list_dir(s.fbb_dir()), "HROUTE.OLD HROUTE.SYS INIT.SRV VASKEL.RES");
  EXPECT_EQ(list_dir(far.cwd()), "");  // no run file left where they were made
}

TEST(SortRun, ADirectoryAtTheNameOfTheNewFileEndsTheRecordWriter) {
  const far_station far;
  if (!far.found()) GTEST_SKIP() << "no second file system found beside " << far.cwd();
  const station& s = far.s();
  const std::string input = dos("X Q2DEF = Q2DEF.QA.QB\nX Q1ABC = Q1ABC.QA.QB\n");
  s.write("HROUTE.SYS", input);
  // The new route file, and the copy of the sorted one, are made under this name beside the
  // route file; a directory there cannot be deleted, so the record writer cannot begin.
  std::filesystem::create_directory(s.path("HROUTE.SYS.%new"));
  const run_result r = far.run_sorting();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, run_header(true) + pass_progress("kk") +
                       "\nRinomino C:\\FBB\\HROUTE.SYS in C:\\FBB\\HROUTE.OLD  ok."
                       "\nErrore in scrittura\n\a\n");
  EXPECT_EQ(s.read("HROUTE.SYS"), input);
  EXPECT_EQ(s.read("HROUTE.OLD"), input);
  EXPECT_EQ(list_dir(s.fbb_dir()), "HROUTE.OLD HROUTE.SYS HROUTE.SYS.%new INIT.SRV");
  EXPECT_EQ(list_dir(far.cwd()), "");
}

// A file-size limit of exactly the cleaned route file's size: that file is written, but a
// run that holds the last line (which lacks its LF) before another line is two bytes longer.
TEST(SortRun, ARunFileThatCannotBeWrittenEndsTheRun) {
  struct limit_case {
    size_t records;
    std::string console;
    std::string left;  // run files in the FBB directory afterwards
  };
  const limit_case cases[] = {
      // The only run fails: phase 1.
      {10, "\nOrdinamento recordErrore: Nella scrittura del file temporaneo\n", "%tmp0"},
      // Runs %tmp0, %tmp1 and %tmp2 and the merge %tmp3 fit; the final merge %tmp4 does not.
      {2 * 1024 + 452,
       "\nOrdinamento record..    ok\nScrivo C:\\FBB\\HROUTE.SYS."
       "Errore non riesco a creare il file temporaneo\n",
       "%tmp2 %tmp3 %tmp4"},
  };
  for (const limit_case& c : cases) {
    SCOPED_TRACE(c.records);
    const station s;
    std::vector<std::string> lines;
    for (size_t i = 0; i + 1 < c.records; ++i) lines.push_back(record(i));
    lines.push_back("X A1AAA = A1AAA.QA.QB");
    const std::string cleaned = dos(joined(lines));
    s.write("HROUTE.SYS", cleaned);
    run_options options;
    options.args = {"/S"};
    options.file_size_limit = long(cleaned.size());
    const run_result r = s.run(options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(first_difference(r.out, maintenance_console(c.records) + c.console), "");
    EXPECT_EQ(s.read("HROUTE.SYS"), cleaned);  // as the run found it
    EXPECT_EQ(s.read("HROUTE.OLD"), cleaned);
    EXPECT_EQ(list_dir(s.fbb_dir()), c.left + " HROUTE.OLD HROUTE.SYS INIT.SRV");
  }
}

}  // namespace
}  // namespace e2e
