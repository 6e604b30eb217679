// The quiet console (-q) for cron and other logs: a first line with the date, time, version
// and configuration file, no banner, no empty line and no bell, each progress line once in
// its final state and ended by a line end, the sort's dots in rows of at most 72, a final
// line end, and a log of about ten lines whatever the size of the route file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "e2e/station.h"

namespace e2e {
namespace {

// `lines` route lines: every 5th a comment, every 7th (when not a comment) a call sign met
// before, the rest new call signs. Yields the file and the verdicts on its lines.
std::pair<std::string, std::string> route_file(long lines) {
  std::string text, verdicts;
  long fresh = 0;
  for (long i = 1; i <= lines; ++i) {
    if (i % 5 == 0) {
      text += "# commento\r\n";
      verdicts += 'x';
    } else if (i % 7 == 0 && fresh > 0) {
      text += dos(numbered_record(fresh / 2));
      verdicts += 'd';
    } else {
      text += dos(numbered_record(fresh++));
      verdicts += 'k';
    }
  }
  return {text, verdicts};
}

std::string final_counts(const tally& t) {
  std::string line = progress(t.total, t.discarded, t.duplicates);
  line.back() = '\n';
  return line;
}

std::string writer_line(long records) {
  char line[96];
  std::snprintf(line, sizeof line, "Scrivo il record # %-7ld in C:\\FBB\\HROUTE.SYS", records);
  return line;
}

// The sort's dots as a log has them: rows of at most 72.
std::string dot_rows(long dots) {
  std::string rows;
  for (long i = 0; i < dots; ++i) {
    if (i > 0 && i % 72 == 0) rows += '\n';
    rows += '.';
  }
  return rows;
}

TEST(Quiet, ALogOfTenLinesWhateverTheSizeOfTheRouteFile) {
  std::vector<size_t> log_lines;
  std::vector<size_t> log_sizes;
  for (const long lines : {1000L, 200000L}) {
    for (const bool sort : {false, true}) {
      SCOPED_TRACE(std::to_string(lines) + (sort ? " /S" : ""));
      const station s;
      const auto [input, verdicts] = route_file(lines);
      s.write("HROUTE.SYS", input);
      const run_result r = s.run_with(sort ? std::vector<std::string>{"-q", "/S"}
                                           : std::vector<std::string>{"--quiet"});
      ASSERT_EQ(r.status, 0);
      const tally t = count(verdicts);
      EXPECT_TRUE(is_report(s.read("VASKEL.RES"), t, r));
      EXPECT_TRUE(starts_log(r.out, r, s.fbb_dir() + "/INIT.SRV"));
      std::string expected =
          std::string(sort ? "Ordinamento record attivato" : "/S per ordinamento record") +
          "\nVASKEL v 1.6 Manutenzione hroute\nFile di report: C:\\FBB\\VASKEL.RES\n" +
          final_counts(t) + "Rinomino C:\\FBB\\HROUTE.SYS in C:\\FBB\\HROUTE.OLD  ok.\n" +
          writer_line(t.valid()) + "  ok.";
      if (sort) {
        const long full_runs = t.valid() / 1024;
        expected += "\nOrdinamento record" + dot_rows(full_runs) +
                    "    ok\nScrivo C:\\FBB\\HROUTE.SYS" + dot_rows(full_runs) + "  ok";
      }
      expected += "\nCreo il file di report C:\\FBB\\VASKEL.RES  ok.\nTerminato..\n";
      EXPECT_EQ(after_log_line(r.out), expected);
      if (!sort) {
        log_lines.push_back(static_cast<size_t>(std::count(r.out.begin(), r.out.end(), '\n')));
        log_sizes.push_back(r.out.size());
      }
    }
  }
  // Only the widths of the numbers differ between the two logs.
  ASSERT_EQ(log_lines.size(), 2u);
  EXPECT_EQ(log_lines[0], 9u);
  EXPECT_EQ(log_lines[1], log_lines[0]);
  EXPECT_LE(log_sizes[1], log_sizes[0] + 8);
}

TEST(Quiet, AFailureEndsTheLogWithALineEndAndNoBell) {
  {
    const station s;
    const run_result r = s.run_with({"-q"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(starts_log(r.out, r, s.fbb_dir() + "/INIT.SRV"));
    EXPECT_EQ(after_log_line(r.out), "Non riesco a leggere C:\\FBB\\HROUTE.SYS\n");
  }
  {
    // INIT.SRV is missing: the first line still names it, and the message has no bell.
    const station s;
    std::filesystem::remove(s.path("INIT.SRV"));
    const run_result r = s.run_with({"-q", "/S"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(starts_log(r.out, r, s.fbb_dir() + "/INIT.SRV"));
    EXPECT_EQ(after_log_line(r.out),
              "Spiacente non riesco ad aprire " + s.fbb_dir() + "/INIT.SRV\n");
  }
}

// A log of many nights (>>): each run begins with its own first line, and no line is empty.
TEST(Quiet, EachRunOfALogBeginsWithItsLineAndNoLineIsEmpty) {
  const station s;
  s.write("HROUTE.SYS", route_file(2100).first);
  const run_result first = s.run_with({"-q", "/S"});
  const run_result second = s.run_with({"-q", "-n"});
  ASSERT_EQ(first.status, 0);
  ASSERT_EQ(second.status, 0);
  for (const run_result* r : {&first, &second}) {
    EXPECT_TRUE(starts_log(r->out, *r, s.fbb_dir() + "/INIT.SRV"));
    const std::string log = "\n" + r->out;
    EXPECT_EQ(log.find("\n\n"), std::string::npos) << r->out;
    EXPECT_EQ(r->out.find('\a'), std::string::npos);
    EXPECT_TRUE(r->out.ends_with("\n"));
  }
}

TEST(Quiet, AnEmptyRouteFileShowsZeroCountsAndOnlyOkFromTheWriter) {
  const station s;
  s.write("HROUTE.SYS", "");
  const run_result r = s.run_with({"-q"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(after_log_line(r.out),
            "/S per ordinamento record\nVASKEL v 1.6 Manutenzione hroute\nFile di report: "
            "C:\\FBB\\VASKEL.RES\n" +
                final_counts({}) +
                "Rinomino C:\\FBB\\HROUTE.SYS in C:\\FBB\\HROUTE.OLD  ok.\n  ok."
                "\nCreo il file di report C:\\FBB\\VASKEL.RES  ok.\nTerminato..\n");
}

}  // namespace
}  // namespace e2e
