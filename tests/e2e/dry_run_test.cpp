// The dry run (-n): every line a run would not carry into the new route file, listed with
// its reason as the pass learns it, and nothing on disk created, changed or removed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include "e2e/station.h"

namespace e2e {
namespace {

const std::string kFiller(78, '=');

// A route file holding every reason, with the line numbers as the route pass counts them.
const std::string kRoute =
    dos("# commento iniziale\n"    // 1 commento
        "X Q1ABC = Q1ABC.QA.QB\n"  // 2 first text of Q1ABC
        "X Q1ABC\n"                // 3 formato
        "X Q1ABC = Q1ABC.QA\n"     // 4 punti
        "X 1QABC = 1QABC.QA.QB\n"  // 5 nominativo
        "X q1abc = Q1ABC.QC.QD\n"  // 6 replaces 2
        "P Q1ABC = Q1ABC.QE.QF\n"  // 7 replaces 6, and is never replaced
        "X Q1ABC = Q1ABC.QG.QH\n"  // 8 priorita 7
        "#" +
        kFiller +
        "X Q3GHI = Q3GHI.QA.QB\n"  // 9 commento, 10 its tail: a record
        "X Q2DEF = Q2DEF.QA.QB\n"  // 11 first text of Q2DEF
        "\n"                       // 12 formato
        "X Q4JKL = Q4JKL.QA.QB" +
        std::string(58, ' ') +
        "\n"                            // 13 kept, 14 its LF: formato
        "\tX\tQ5MNO\t=\tQ5MNO.QA.QB\n"  // 15 kept: tabs are white space too
        "X Q2DEF = Q2DEF.QX.QY");       // 16 replaces 11, without LF

const std::string kListing =
    "1\tcommento\t# commento iniziale\n"
    "3\tformato\tX Q1ABC\n"
    "4\tpunti\tX Q1ABC = Q1ABC.QA\n"
    "5\tnominativo\tX 1QABC = 1QABC.QA.QB\n"
    "2\tsostituito 6\tX Q1ABC = Q1ABC.QA.QB\n"
    "6\tsostituito 7\tX q1abc = Q1ABC.QC.QD\n"
    "8\tpriorita 7\tX Q1ABC = Q1ABC.QG.QH\n"
    "9\tcommento\t#" +
    kFiller +
    "\n"
    "12\tformato\t\n"
    "14\tformato\t\n"
    "11\tsostituito 16\tX Q2DEF = Q2DEF.QA.QB\n";

// The final counts: 16 lines, 11 dropped, 4 of them duplicates.
const std::string kCounts = "Record validi:         5 su: 16          scartati: 11     doppi 4\n";
const std::string kClosing = "Prova a vuoto: nessun file e' stato modificato.\n";

// The route file's lines as the route pass reads them: pieces of at most 79 bytes, CRs
// dropped, each with its LF where it has one.
std::vector<std::string> pieces(const std::string& dos_text) {
  std::vector<std::string> out;
  std::string piece;
  for (const char c : dos_text) {
    if (c == '\r') continue;
    piece += c;
    if (c == '\n' || piece.size() == 79) {
      out.push_back(piece);
      piece.clear();
    }
  }
  if (!piece.empty()) out.push_back(piece);
  return out;
}

std::string without_lf(std::string line) {
  if (line.ends_with('\n')) line.pop_back();
  return line;
}

TEST(DryRun, ListsEveryDroppedLineWithItsReasonAndChangesNothing) {
  struct dry_case {
    std::vector<std::string> args;
    bool sort;
    bool banner;
  };
  const dry_case cases[] = {
      {{"-n"}, false, true},
      {{"--dry-run", "/S"}, true, true},
      {{"/s", "-nq"}, true, false},
  };
  for (const dry_case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const station s;
    s.write("HROUTE.SYS", kRoute);
    s.write("HROUTE.OLD", dos("X Q9OLD = Q9OLD.QA.QB\n"));
    const std::string before = test_support::snapshot(s.root());
    run_options options;
    options.args = c.args;
    const run_result r = s.run(options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, "");
    std::string header = run_header(c.sort);
    std::string out = r.out;
    if (!c.banner) {
      // Quiet: the log's first line; no banner (its line end, four rows of 45 bytes and
      // their line ends, the line end of its message line) and no empty line after it.
      EXPECT_TRUE(starts_log(r.out, r, s.fbb_dir() + "/INIT.SRV"));
      out = after_log_line(r.out);
      header.erase(0, 1 + 4 * 46 + 1 + 1);
    }
    EXPECT_EQ(out, header + kListing + kCounts + kClosing);
    EXPECT_EQ(test_support::snapshot(s.root()), before);
  }
}

// Every line of the route file is either in the new file of a real run or listed once, by
// its own number, with its own text.
TEST(DryRun, EveryLineIsKeptByARunOrListedOnce) {
  const station s;
  s.write("HROUTE.SYS", kRoute);
  const run_result dry = s.run_with({"-nq"});
  ASSERT_EQ(dry.status, 0);
  const run_result real = s.run_with({"-q"});
  ASSERT_EQ(real.status, 0);

  const std::vector<std::string> lines = pieces(kRoute);
  std::vector<bool> listed(lines.size() + 1, false);
  std::istringstream listing(dry.out.substr(dry.out.find("VASKEL.RES\n") + 11));
  for (std::string entry; std::getline(listing, entry) && !entry.starts_with("Record validi");) {
    const size_t tab = entry.find('\t');
    const size_t second = entry.find('\t', tab + 1);
    ASSERT_NE(second, std::string::npos) << entry;
    const size_t number = std::stoul(entry.substr(0, tab));
    ASSERT_GE(number, 1u);
    ASSERT_LE(number, lines.size());
    EXPECT_FALSE(listed[number]) << "listed twice: " << entry;
    listed[number] = true;
    EXPECT_EQ(entry.substr(second + 1), without_lf(lines[number - 1])) << entry;
  }
  // The new file holds the lines not listed, each once, and nothing else. (A record without
  // LF, as a piece of 79 bytes is, gets a line end when another record follows it.)
  std::string written = s.read("HROUTE.SYS");
  std::erase(written, '\r');
  std::multiset<std::string> in_file;
  std::istringstream file_lines(written);
  for (std::string line; std::getline(file_lines, line);) in_file.insert(line);
  std::multiset<std::string> not_listed;
  for (size_t n = 1; n <= lines.size(); ++n)
    if (!listed[n]) not_listed.insert(without_lf(lines[n - 1]));
  EXPECT_EQ(in_file, not_listed);
}

// The dry run reads INIT.SRV and the route file as a run does, with the same failures; even
// then it leaves nothing behind.
TEST(DryRun, FailsAsARunDoesAndStillChangesNothing) {
  {
    const station s;
    const std::string before = test_support::snapshot(s.root());
    const run_result r = s.run_with({"-n"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "\nNon riesco a leggere C:\\FBB\\HROUTE.SYS");
    EXPECT_EQ(test_support::snapshot(s.root()), before);
  }
  {
    const station s;
    std::filesystem::remove(s.path("INIT.SRV"));
    s.write("HROUTE.SYS", kRoute);
    const std::string before = test_support::snapshot(s.root());
    const run_result r = s.run_with({"-n", "/S"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Spiacente non riesco ad aprire " + s.fbb_dir() + "/INIT.SRV\a\n");
    EXPECT_EQ(test_support::snapshot(s.root()), before);
  }
  {
    // An empty route file: no line to list, the counts at zero.
    const station s;
    s.write("HROUTE.SYS", "");
    const run_result r = s.run_with({"-nq"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.ends_with(
        "VASKEL.RES\nRecord validi:         0 su: 0           scartati: 0      doppi 0\n" +
        kClosing))
        << testing::PrintToString(r.out);
  }
}

}  // namespace
}  // namespace e2e
