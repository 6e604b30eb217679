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

// A route file holding every reason, with its line numbers as grep -n counts them.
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
        "X Q3GHI = Q3GHI.QA.QB\n"  // 9 commento, and its tail: a record
        "X Q2DEF = Q2DEF.QA.QB\n"  // 10 first text of Q2DEF
        "\n"                       // 11 formato
        "X Q4JKL = Q4JKL.QA.QB" +
        std::string(58, ' ') +
        "\n"                            // 12 kept, and its LF: formato
        "\tX\tQ5MNO\t=\tQ5MNO.QA.QB\n"  // 13 kept: tabs are white space too
        "X Q2DEF = Q2DEF.QX.QY");       // 14 replaces 10, without LF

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
    "11\tformato\t\n"
    "12\tformato\t\n"
    "10\tsostituito 14\tX Q2DEF = Q2DEF.QA.QB\n";

// The final counts: 16 lines, 11 dropped, 4 of them duplicates.
const std::string kCounts = "Record validi:         5 su: 16          scartati: 11     doppi 4\n";
const std::string kClosing = "Prova a vuoto: nessun file e' stato modificato.\n";

// The route file's lines as grep -n numbers them (from 1), each as the pieces the route pass
// reads it in: at most 79 bytes, CRs dropped, the last with its LF where it has one.
std::vector<std::vector<std::string>> pieces_by_line(const std::string& dos_text) {
  std::vector<std::vector<std::string>> out(2);
  std::string piece;
  for (const char c : dos_text) {
    if (c == '\r') continue;
    piece += c;
    if (c == '\n' || piece.size() == 79) {
      out.back().push_back(piece);
      piece.clear();
      if (c == '\n') out.emplace_back();
    }
  }
  if (!piece.empty()) out.back().push_back(piece);
  if (out.back().empty()) out.pop_back();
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

// Every piece of every line of the route file is either in the new file of a real run or
// listed once, by the number of the line it lies on, with its own text.
TEST(DryRun, EveryLineIsKeptByARunOrListedOnce) {
  const station s;
  s.write("HROUTE.SYS", kRoute);
  const run_result dry = s.run_with({"-nq"});
  ASSERT_EQ(dry.status, 0);
  const run_result real = s.run_with({"-q"});
  ASSERT_EQ(real.status, 0);

  // Every piece of every line, and whether it has been listed.
  const std::vector<std::vector<std::string>> lines = pieces_by_line(kRoute);
  std::vector<std::vector<bool>> listed(lines.size());
  for (size_t n = 1; n < lines.size(); ++n) listed[n].assign(lines[n].size(), false);
  std::istringstream listing(dry.out.substr(dry.out.find("VASKEL.RES\n") + 11));
  for (std::string entry; std::getline(listing, entry) && !entry.starts_with("Record validi");) {
    const size_t tab = entry.find('\t');
    const size_t second = entry.find('\t', tab + 1);
    ASSERT_NE(second, std::string::npos) << entry;
    const size_t number = std::stoul(entry.substr(0, tab));
    ASSERT_GE(number, 1u);
    ASSERT_LT(number, lines.size());
    // A piece of line `number` (sed -n Np) that has not been listed yet.
    size_t piece = 0;
    while (piece < lines[number].size() &&
           (listed[number][piece] || without_lf(lines[number][piece]) != entry.substr(second + 1)))
      ++piece;
    ASSERT_LT(piece, lines[number].size()) << "no such piece of line " << number << ": " << entry;
    listed[number][piece] = true;
  }
  // The new file holds the pieces not listed, each once, and nothing else. (A record without
  // LF, as a piece of 79 bytes is, gets a line end when another record follows it.)
  std::string written = s.read("HROUTE.SYS");
  std::erase(written, '\r');
  std::multiset<std::string> in_file;
  std::istringstream file_lines(written);
  for (std::string line; std::getline(file_lines, line);) in_file.insert(line);
  std::multiset<std::string> not_listed;
  for (size_t n = 1; n < lines.size(); ++n)
    for (size_t piece = 0; piece < lines[n].size(); ++piece)
      if (!listed[n][piece]) not_listed.insert(without_lf(lines[n][piece]));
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

// A dry run with -q of a station whose route file is `route`: what follows the run header (the
// listing, the counts, the closing line), with the exit status, standard error and every file
// of the station checked.
std::string dry_run_listing(const std::string& route) {
  const station s;
  s.write("HROUTE.SYS", route);
  const std::string before = test_support::snapshot(s.root());
  const run_result r = s.run_with({"-nq"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(test_support::snapshot(s.root()), before);
  // The log's first line, then no banner and no empty line after it.
  EXPECT_TRUE(starts_log(r.out, r, s.fbb_dir() + "/INIT.SRV"));
  const std::string out = after_log_line(r.out);
  std::string header = run_header(false);
  header.erase(0, 1 + 4 * 46 + 1 + 1);
  EXPECT_TRUE(out.starts_with(header)) << testing::PrintToString(r.out);
  return out.substr(std::min(header.size(), out.size()));
}

std::string counts(long total, long discarded, long duplicates) {
  std::string line = progress(total, discarded, duplicates);
  line.back() = '\n';
  return line;
}

// A real run drops everything from a Ctrl-Z on: the dry run lists it, line by line, after the
// pass's own entries, unless only the usual ending of a DOS file follows.
TEST(DryRun, ListsWhatFollowsTheCtrlZ) {
  const std::string rec1 = "X Q1ABC = Q1ABC.QA.QB";
  const std::string rec2 = "X Q2DEF = Q2DEF.QA.QB";
  const std::string long_tail(70000, 't');  // longer than one read of the tail
  static constexpr char kControls[] = "\x1A\x1B]0;x\a\x1B[2J\t\\\x7F\xDB\0\r\n\0";
  struct tail_case {
    const char* what;
    std::string route;
    std::string listing;  // the entries, then the counts
  };
  const tail_case cases[] = {
      {"a Ctrl-Z in the middle of a line, lines after it",
       dos(rec1 + "\n# nota\nX Q3") + "\x1A" + dos(rec2 + "\n\n# altro\n"),
       "2\tcommento\t# nota\n"
       "3\tformato\tX Q3\n"
       "3\tdopo Ctrl-Z\t\\x1a" +
           rec2 +
           "\n"
           "4\tdopo Ctrl-Z\t\n"
           "5\tdopo Ctrl-Z\t# altro\n" +
           counts(3, 2, 0)},
      {"a Ctrl-Z at the start of a line, the last line without LF, a second Ctrl-Z",
       dos(rec1 + "\n") + "\x1A" + rec2 + "\r\nfine\x1A\r\r\nx",
       "2\tdopo Ctrl-Z\t\\x1a" + rec2 +
           "\n"
           "3\tdopo Ctrl-Z\tfine\\x1a\n"
           "4\tdopo Ctrl-Z\tx\n" +
           counts(1, 0, 0)},
      {"the Ctrl-Z first: a run reads nothing", "\x1A" + dos(rec1 + "\n"),
       "1\tdopo Ctrl-Z\t\\x1a" + rec1 + "\n" + counts(0, 0, 0)},
      {"control bytes after the Ctrl-Z",
       dos(rec1 + "\n") + std::string(kControls, sizeof kControls - 1),
       "2\tdopo Ctrl-Z\t\\x1a\\x1b]0;x\\x07\\x1b[2J\\t\\\\\\x7f\xDB\\x00\n"
       "3\tdopo Ctrl-Z\t\\x00\n" +
           counts(1, 0, 0)},
      {"a long line before the Ctrl-Z", dos(std::string(100, '=') + "\n") + "\x1A" + "dopo",
       "1\tformato\t" + std::string(79, '=') +
           "\n"
           "1\tformato\t" +
           std::string(21, '=') +
           "\n"
           "2\tdopo Ctrl-Z\t\\x1adopo\n" +
           counts(2, 2, 0)},
      {"a line after the Ctrl-Z longer than one read of the file",
       dos(rec1 + "\n") + "\x1A" + long_tail + "\r\n\r\nz",
       "2\tdopo Ctrl-Z\t\\x1a" + long_tail +
           "\n"
           "3\tdopo Ctrl-Z\t\n"
           "4\tdopo Ctrl-Z\tz\n" +
           counts(1, 0, 0)},
      // The usual ending of a DOS file: nothing to list.
      {"a Ctrl-Z at the end", dos(rec1 + "\n") + "\x1A", counts(1, 0, 0)},
      {"Ctrl-Z, CR and LF bytes only", dos(rec1 + "\n") + "\x1A\r\n\x1A\x1A\n\r", counts(1, 0, 0)},
      {"no Ctrl-Z", dos(rec1 + "\n# nota"), "2\tcommento\t# nota\n" + counts(2, 1, 0)},
  };
  for (const tail_case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string listing = dry_run_listing(c.route);
    const std::string want = c.listing + kClosing;
    EXPECT_EQ(listing, want) << test_support::first_difference(listing, want);
  }
}

// Each entry is one line of three tab-separated fields, and no byte of the route file reaches
// the console as a control: ESC sequences that would clear the screen or retitle the window
// show as text, as do tabs, backslashes, DEL and NUL; bytes from 0x80 up are left as they are.
TEST(DryRun, ShowsControlBytesAsText) {
  struct shown_case {
    std::string line;   // of the route file, without its CR LF
    std::string entry;  // as the dry run lists it
  };
  const shown_case cases[] = {
      {"#\x1B[2J\x1B[H\x1B]0;preso\a", "1\tcommento\t#\\x1b[2J\\x1b[H\\x1b]0;preso\\x07"},
      {"#\ttab\t", "1\tcommento\t#\\ttab\\t"},
      {"#C:\\FBB\\", "1\tcommento\t#C:\\\\FBB\\\\"},
      {std::string("#\0\x01\x1F\x7F", 5), "1\tcommento\t#\\x00\\x01\\x1f\\x7f"},
      {"#\x80\xDB\xFF ", "1\tcommento\t#\x80\xDB\xFF "},
      {"X Q1ABC = \x1B[31mQ1ABC.QA.QB", "1\tformato\tX Q1ABC = \\x1b[31mQ1ABC.QA.QB"},
      {"#" + std::string(78, '\x1B') + "\x1B\x1B", "1\tcommento\t#" +
                                                       [] {
                                                         std::string e;
                                                         for (int i = 0; i < 78; ++i) e += "\\x1b";
                                                         return e;
                                                       }() +
                                                       "\n1\tformato\t\\x1b\\x1b"},
  };
  for (const shown_case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    const std::string listing = dry_run_listing(c.line + "\r\n");
    EXPECT_TRUE(listing.starts_with(c.entry + "\n")) << testing::PrintToString(listing);
    for (const char b : listing)
      EXPECT_TRUE(static_cast<unsigned char>(b) >= 0x20 || b == '\t' || b == '\n')
          << "control byte " << static_cast<int>(b);
  }
}

// Line numbers are those of grep -n and sed -n Np, whatever lines of 79 bytes or more stand
// before: in the reasons of a replaced text and of a "P " line too.
TEST(DryRun, NumbersLinesAsTheFileHasThem) {
  const std::string route =
      dos("#" + std::string(200, '=') + "\n" +                     // 1: three pieces
          "X Q1ABC = Q1ABC.QA.QB" + std::string(58, ' ') + "\n" +  // 2: 79 bytes, then its LF
          "P Q1ABC = Q1ABC.QC.QD\n"                                // 3 replaces 2
          "X Q1ABC = Q1ABC.QE.QF\n"                                // 4 priorita 3
          "# " +
          std::string(77, '-') +
          "\n"            // 5: 79 bytes
          "# ultima\n");  // 6
  const std::string listing = dry_run_listing(route);
  const std::string want = "1\tcommento\t#" + std::string(78, '=') + "\n" + "1\tformato\t" +
                           std::string(79, '=') + "\n" + "1\tformato\t" + std::string(43, '=') +
                           "\n" +
                           "2\tformato\t\n"
                           "2\tsostituito 3\tX Q1ABC = Q1ABC.QA.QB" +
                           std::string(58, ' ') +
                           "\n"
                           "4\tpriorita 3\tX Q1ABC = Q1ABC.QE.QF\n"
                           "5\tcommento\t# " +
                           std::string(77, '-') +
                           "\n"
                           "5\tformato\t\n"
                           "6\tcommento\t# ultima\n" +
                           counts(10, 9, 2) + kClosing;
  EXPECT_EQ(listing, want) << test_support::first_difference(listing, want);
}

}  // namespace
}  // namespace e2e
