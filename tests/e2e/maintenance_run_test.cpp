// Whole maintenance runs that complete: the console bytes, every file left in the station,
// the report and the exit status.
#include <gtest/gtest.h>

#include "e2e/station.h"

namespace e2e {
namespace {

using namespace std::string_literals;

const std::string kCompleteListing = "HROUTE.OLD HROUTE.SYS INIT.SRV VASKEL.RES";

// A physical stretch of the route file and the verdicts on the lines it yields.
struct route_lines {
  std::string bytes;
  std::string verdicts;
};

std::string over_long_head() {
  std::string head = "X Q5MNO = Q5MNO.QA.QB ";
  head.resize(79, '-');
  return head;
}

TEST(MaintenanceRun, CleansARealisticRouteFile) {
  const std::vector<route_lines> lines = {
      {"# HROUTE.SYS della stazione Q1XYZ\r\n", "x"},
      {"X Q1ABC = Q1ABC.QA.QB\r\n", "k"},
      {"X Q2DEF = Q2DEF.QA\r\n", "x"},     // one dot only
      {"P Q3GHI = Q3GHI.QA.QB\r\n", "k"},  // a record that no later line replaces
      {"XYZ Q4JKL = Q4JKL.QA.QB\r\n", "x"},
      {"\r\n", "x"},
      {"   \r\n", "x"},
      {"X q1abc = Q1ABC.QC.QD\r\n", "d"},  // replaces the text, the key stays Q1ABC
      {"X Q3GHI = Q3GHI.QC.QD\r\n", "d"},  // dropped: the stored line begins with "P "
      // 79 bytes, then the rest of the physical line as a record of its own.
      {over_long_head() + "X Q6PQR = Q6PQR.QA.QB\r\n", "kk"},
      // A CR without LF is dropped: the two halves are one line of 45 bytes, held whole.
      {"X Q7STU = Q7STU.QA.QB\rX Q8VWX = Q8VWX.QA.QB\r\n", "k"},
      {"X Q9YZA = Q9YZA.QA.QB\0NUL\r\n"s, "k"},  // a NUL byte is data
      {"X Q2BCD\0= Q2BCD.QA.QB\r\n"s, "x"},      // the scan stops at the NUL: one field
      {"X 1QABC = 1QABC.QA.QB\r\n", "x"},
      {"P q1abc = Q1ABC.QE.QF\r\n", "d"},  // replaces a stored line without the prefix
      {"X Q1ABC = Q1ABC.QG.QH\r\n", "d"},
      {"X Q4CDE = Q4CDE.QA.QB\r\n", "k"},
      // A duplicate without LF, then Ctrl-Z: nothing after it is read.
      {"X q7stu = Q7STU.QX.QY\x1A"
       "X Q9ZZZ = Q9ZZZ.QA.QB\r\n",
       "d"},
  };
  std::string input, verdicts;
  for (const auto& l : lines) {
    input += l.bytes;
    verdicts += l.verdicts;
  }
  const station s;
  s.write("HROUTE.SYS", input);

  const run_result r = s.run();

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, complete_run(verdicts));
  EXPECT_EQ(s.read("HROUTE.OLD"), input);
  // Records in order of first appearance; a record whose line lacked its LF is followed by
  // a line end before the next record, so no two records run together.
  EXPECT_EQ(s.read("HROUTE.SYS"),
            "P q1abc = Q1ABC.QE.QF\r\n"
            "P Q3GHI = Q3GHI.QA.QB\r\n" +
                over_long_head() +
                "\r\n"
                "X Q6PQR = Q6PQR.QA.QB\r\n"
                "X q7stu = Q7STU.QX.QY\r\n"
                "X Q9YZA = Q9YZA.QA.QB\0NUL\r\n"s
                "X Q4CDE = Q4CDE.QA.QB\r\n");
  EXPECT_EQ(count(verdicts).total, 19);
  EXPECT_TRUE(is_report(s.read("VASKEL.RES"), {19, 12, 5}, r));
  EXPECT_EQ(s.listing(), kCompleteListing);
}

struct shape_case {
  const char* name;
  std::string input;
  std::string verdicts;
  std::string cleaned;
  std::string console = "";  // spelt out by hand; empty: the complete run of the verdicts
};

TEST(MaintenanceRun, RouteFileShapes) {
  const std::string line79 = over_long_head();
  const std::vector<shape_case> cases = {
      {"last line without LF is written without a line end",
       "X Q1ABC = Q1ABC.QA.QB\r\nX Q2DEF = Q2DEF.QA.QB", "kk",
       "X Q1ABC = Q1ABC.QA.QB\r\nX Q2DEF = Q2DEF.QA.QB"},
      {"a duplicate as last line without LF gets a line end before the next record",
       "X Q1ABC = Q1ABC.QA.QB\r\nX Q2DEF = Q2DEF.QA.QB\r\nX q1abc = Q1ABC.QC.QD", "kkd",
       "X q1abc = Q1ABC.QC.QD\r\nX Q2DEF = Q2DEF.QA.QB\r\n"},
      {"a line of exactly 79 bytes: the LF alone is a second, discarded line",
       line79 + "\r\nX Q2DEF = Q2DEF.QA.QB\r\n", "kxk", line79 + "\r\nX Q2DEF = Q2DEF.QA.QB\r\n"},
      {"three lines for one call sign, only the second with \"P \"",
       "X Q1ABC = Q1ABC.QA.QB\nP q1abc = Q1ABC.QC.QD\nX Q1ABC = Q1ABC.QE.QF\n", "kdd",
       "P q1abc = Q1ABC.QC.QD\r\n"},
      // No writer line: the writer shows only its line end and "  ok.".
      {"only comments: an empty new route file", "# uno\r\n# due\r\n#\r\n", "xxx", "",
       run_header(false) + progress(1, 0, 0) + progress(2, 1, 0) + progress(3, 2, 0) +
           progress(3, 3, 0) +
           "\nRinomino C:\\FBB\\HROUTE.SYS in C:\\FBB\\HROUTE.OLD  ok.\n  ok."
           "\nCreo il file di report C:\\FBB\\VASKEL.RES  ok.\n\nTerminato.."},
      {"empty route file", "", "", ""},
      {"Ctrl-Z at the start", "\x1AX Q1ABC = Q1ABC.QA.QB\r\n", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const station s;
    s.write("HROUTE.SYS", c.input);
    const run_result r = s.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.console.empty() ? complete_run(c.verdicts) : c.console);
    EXPECT_EQ(s.read("HROUTE.SYS"), c.cleaned);
    EXPECT_EQ(s.read("HROUTE.OLD"), c.input);
    EXPECT_TRUE(is_report(s.read("VASKEL.RES"), count(c.verdicts), r));
    EXPECT_EQ(s.listing(), kCompleteListing);
  }
}

struct option_case {
  std::vector<std::string> args;
  bool sort;
  std::string errors = "";  // an argument that does nothing is told, and the run goes on
};

std::string ignored(const std::string& argument) {
  return "vaskel: argomento ignorato: " + argument + " (per ordinare si usa /S)\n";
}

std::string late_switch(const std::string& argument) {
  return "vaskel: " + argument +
         " ignorato: /S deve essere il primo argomento che non sia un'opzione\n";
}

TEST(MaintenanceRun, OptionForms) {
  // Already in sorted order, so the cleaned file is the same with and without the sort.
  const std::string input =
      dos("X Q1ABC = Q1ABC.QA.QB\n"
          "# commento\n"
          "X q1abc = Q1ABC.QC.QD\n"
          "X Q2DEF = Q2DEF.QA.QB\n");
  const std::string cleaned = dos("X q1abc = Q1ABC.QC.QD\nX Q2DEF = Q2DEF.QA.QB\n");
  const std::string verdicts = "kxdk";
  // Only /S or /s as the first argument that is not an option sorts; "-" alone and anything
  // after "--" are such arguments. The console is the same whatever standard error says.
  const std::vector<option_case> cases = {
      {{}, false},
      {{"/S"}, true},
      {{"/s"}, true},
      {{"/S", "extra"}, true, ignored("extra")},
      {{"/s", "/S"}, true, late_switch("/S")},
      {{"-"}, false, ignored("-")},
      {{"/SORT"}, false, ignored("/SORT")},
      {{"S"}, false, ignored("S")},
      {{""}, false, ignored("")},
      {{"x", "/S"}, false, ignored("x") + late_switch("/S")},
      {{"/S "}, false, ignored("/S ")},
      {{"extra", "/s", "more"}, false, ignored("extra") + late_switch("/s") + ignored("more")},
      {{"help"}, false, ignored("help")},
      {{"--", "--help"}, false, ignored("--help")},
      {{"S\x1b[2J"}, false, ignored("S\\x1b[2J")},  // shown as text, as every line shows bytes
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const station s;
    s.write("HROUTE.SYS", input);
    const run_result r = s.run_with(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, c.errors);
    const std::string through_writer =
        run_header(c.sort) + pass_progress(verdicts) + rename_and_write(2);
    if (c.sort) {
      // The sort's own console text lies between the writer and the report.
      EXPECT_TRUE(r.out.starts_with(through_writer + "\nOrdinamento record"))
          << testing::PrintToString(r.out);
      EXPECT_TRUE(r.out.ends_with(report_and_end())) << testing::PrintToString(r.out);
    } else {
      EXPECT_EQ(r.out, through_writer + report_and_end());
    }
    EXPECT_EQ(s.read("HROUTE.SYS"), cleaned);
    EXPECT_EQ(s.read("HROUTE.OLD"), input);
    EXPECT_TRUE(is_report(s.read("VASKEL.RES"), count(verdicts), r));
    EXPECT_EQ(s.listing(), kCompleteListing);
  }
}

TEST(MaintenanceRun, ReplacesAnExistingBackup) {
  const station s;
  const std::string input = dos("X Q1ABC = Q1ABC.QA.QB\nX Q1ABC = Q1ABC.QC.QD\n");
  s.write("HROUTE.SYS", input);
  s.write("HROUTE.OLD", dos("X Q9OLD = Q9OLD.QA.QB\n"));
  const run_result r = s.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, complete_run("kd"));
  EXPECT_EQ(s.read("HROUTE.OLD"), input);
  EXPECT_EQ(s.read("HROUTE.SYS"), dos("X Q1ABC = Q1ABC.QC.QD\n"));
  EXPECT_EQ(s.listing(), kCompleteListing);
}

}  // namespace
}  // namespace e2e
