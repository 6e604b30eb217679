// Route files and INIT.SRV files no station should have: binary garbage, NUL bytes, CR
// without LF, Ctrl-Z in the middle, binary bytes, blanks and bytes above 0x7F in INIT.SRV.
// The run must end normally or with its message, never crash, and keep the old route file
// byte for byte. (One line of 100 MB is in native/large_input_test.cpp.)
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "e2e/station.h"

namespace e2e {
namespace {

// How many pieces the route pass reads from these bytes: CR dropped, the data ending at the
// first Ctrl-Z, pieces of at most 79 bytes, each LF ending one.
long pieces(const std::string& bytes) {
  long count = 0;
  size_t in_piece = 0;
  for (const char c : bytes) {
    if (c == 0x1A) break;
    if (c == '\r') continue;
    ++in_piece;
    if (c == '\n' || in_piece == 79) {
      ++count;
      in_piece = 0;
    }
  }
  return count + (in_piece > 0 ? 1 : 0);
}

TEST(BadInput, SmallRouteFilesGiveExactResults) {
  struct bad_case {
    const char* name;
    std::string route;
    std::string cleaned;
    long total;
  };
  using namespace std::string_literals;
  const std::vector<bad_case> cases = {
      // The scan reads the line as text, which ends at a NUL; the dots are counted over the
      // whole line, and the line is kept whole.
      {"nul bytes", "X Q1ABC\0 = Q1ABC.QA.QB\r\nX Q2DEF = Q2DEF.QA.QB\0 ..\r\n\0\0\0\r\n"s,
       "X Q2DEF = Q2DEF.QA.QB\0 ..\r\n"s, 3},
      // A CR without LF is dropped like any CR, so the two records make one line.
      {"cr without lf", "X Q1ABC = Q1ABC.QA.QB\rX Q2DEF = Q2DEF.QA.QB\r",
       "X Q1ABC = Q1ABC.QA.QBX Q2DEF = Q2DEF.QA.QB", 1},
      // Nothing after a Ctrl-Z is data, not even the rest of its line.
      {"ctrl-z inside a line",
       "X Q1ABC = Q1ABC.QA.QB\r\nX Q2D\x1a"
       "EF = Q2DEF.QA.QB\r\nX Q3GHI = Q3GHI.QA.QB\r\n",
       "X Q1ABC = Q1ABC.QA.QB\r\n", 2},
      {"ctrl-z first", "\x1aX Q1ABC = Q1ABC.QA.QB\r\n", "", 0},
      {"ctrl-z after the last line", "X Q1ABC = Q1ABC.QA.QB\r\n\x1a\x1a\r\n",
       "X Q1ABC = Q1ABC.QA.QB\r\n", 1},
      {"only line ends", "\r\n\n\r\r\n", "", 3},
  };
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool sort : {false, true}) {
      const station s;
      s.write("HROUTE.SYS", c.route);
      const run_result r =
          s.run_with(sort ? std::vector<std::string>{"/S"} : std::vector<std::string>{});
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_EQ(s.read("HROUTE.OLD"), c.route);
      EXPECT_EQ(s.read("HROUTE.SYS"), c.cleaned);
      EXPECT_EQ(count_in_report(s.read("VASKEL.RES"), "Numero record : "), std::to_string(c.total));
      EXPECT_EQ(test_support::list_dir(s.fbb_dir()), "HROUTE.OLD HROUTE.SYS INIT.SRV VASKEL.RES");
    }
  }
}

TEST(BadInput, BinaryGarbageAsRouteFile) {
  std::mt19937 random(77);
  for (const size_t size : {size_t{1}, size_t{79}, size_t{4096}, size_t{300000}}) {
    SCOPED_TRACE(size);
    std::string garbage(size, '\0');
    for (char& c : garbage) c = static_cast<char>(random());
    // Some route records among the garbage, so that the store and the sort get work.
    for (size_t at = 0; at + 30 < size; at += 997)
      garbage.replace(at, 24, "\nX Q1ABC = Q1ABC.QA.QB\n");
    const station s;
    s.write("HROUTE.SYS", garbage);
    const run_result r = s.run_with({"/S"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(s.read("HROUTE.OLD"), garbage);
    EXPECT_EQ(count_in_report(s.read("VASKEL.RES"), "Numero record : "),
              std::to_string(pieces(garbage)));
    EXPECT_EQ(test_support::list_dir(s.fbb_dir()), "HROUTE.OLD HROUTE.SYS INIT.SRV VASKEL.RES");
  }
}

TEST(BadInput, InitSrvWithBlanksAndBytesAboveAscii) {
  const station s;
  // A directory whose name has a byte above 0x7F holds the route file; a blank ends the
  // report's word, so its directory is C:\FBB\.
  std::filesystem::create_directory(s.path("\xe8"));
  s.write("INIT.SRV", dos(init_srv("C:\\FBB\\\xe8\\", "C:\\FBB\\\xe9 REPORT\\")));
  test_support::write_file(s.path("\xe8/HROUTE.SYS"), dos("X Q1ABC = Q1ABC.QA.QB\n"));
  const run_result r = s.run();
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("\nRinomino C:\\FBB\\\xe8\\HROUTE.SYS in C:\\FBB\\\xe8\\HROUTE.OLD  ok."),
            std::string::npos);
  EXPECT_EQ(test_support::read_file(s.path("\xe8/HROUTE.SYS")), dos("X Q1ABC = Q1ABC.QA.QB\n"));
  EXPECT_TRUE(test_support::file_exists(s.path("VASKEL.RES")));

  // A blank inside the route file's directory ends the word before it.
  const station t;
  t.write("INIT.SRV", dos(init_srv("C:\\STAZIONE FBB\\", "C:\\FBB\\")));
  const run_result blank = t.run();
  EXPECT_EQ(blank.status, 1);
  EXPECT_EQ(blank.out, "\nNon riesco a leggere C:\\STAZIONEHROUTE.SYS");
}

TEST(BadInput, InitSrvOfBinaryBytes) {
  std::mt19937 random(5);
  int found_entries = 0;
  for (int n = 0; n < 40; ++n) {
    std::string init(std::uniform_int_distribution<size_t>(0, 3000)(random), '\0');
    for (char& c : init) c = static_cast<char>(random() % 3 == 0 ? '\n' : random());
    const station s;
    s.write("INIT.SRV", init);
    // No route file anywhere, so that no run gets as far as writing where a random path
    // would put its files.
    const run_result r = s.run();
    const std::string no_init = "Spiacente non riesco ad aprire " + s.path("INIT.SRV") + "\a\n";
    const bool route_unreadable = r.out.rfind("\nNon riesco a leggere ", 0) == 0;
    if (r.out != no_init) ++found_entries;
    EXPECT_TRUE(r.status == 1 && (r.out == no_init || route_unreadable)) << r.out;
    EXPECT_EQ(test_support::list_dir(s.fbb_dir()), "INIT.SRV");
  }
  EXPECT_GT(found_entries, 0);
}

}  // namespace
}  // namespace e2e
