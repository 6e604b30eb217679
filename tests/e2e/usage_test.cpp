// --help and --version as the first argument: the text, exit status 0, and no file of the
// station read or written. Any other first argument keeps its meaning for the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "console/texts.h"
#include "e2e/station.h"
#include "run/usage.h"

namespace e2e {
namespace {

// Every name under `dir` with its bytes, so a test sees any file made, changed or removed.
std::string snapshot(const std::string& dir) {
  std::string out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    out += entry.path().string() + "\n";
    if (entry.is_regular_file()) out += test_support::read_file(entry.path().string()) + "\n";
  }
  return out;
}

TEST(Usage, HelpAndVersionAnswerWithoutTouchingTheStation) {
  const std::string version = "vaskel 1.6\nVASKEL v 1.6 Manutenzione hroute\n";
  struct asked {
    std::vector<std::string> args;
    std::string out;
  };
  const asked cases[] = {
      {{"--version"}, version},
      {{"--version", "/S"}, version},
      {{"--help"}, std::string(console::texts::usage())},
      {{"--help", "/S", "--version"}, std::string(console::texts::usage())},
  };
  for (const asked& c : cases) {
    SCOPED_TRACE(c.args[0] + " with " + std::to_string(c.args.size() - 1) + " more");
    const station s;
    s.write("HROUTE.SYS", dos("X Q1ABC = Q1ABC.QA.QB\n"));
    const std::string before = snapshot(s.root());
    const run_result r = s.run_with(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(snapshot(s.root()), before);
  }
}

TEST(Usage, HelpNeedsNoStationAtAll) {
  // No INIT.SRV beside the program: a run would fail at once, the help does not look.
  const station s;
  std::filesystem::remove(s.path("INIT.SRV"));
  for (const char* option : {"--help", "--version"}) {
    const run_result r = s.run_with({option});
    EXPECT_EQ(r.status, 0) << option;
    EXPECT_FALSE(r.out.empty()) << option;
    EXPECT_EQ(test_support::list_dir(s.fbb_dir()), "") << option;
  }
}

TEST(Usage, HelpTextTellsTheOperatorWhatTheyNeed) {
  const std::string text(console::texts::usage());
  for (const char* needed : {"Uso: vaskel [/S]", "--help", "--version", "/S", "INIT.SRV", "5a riga",
                             "14a", "HROUTE.SYS", "HROUTE.OLD", "VASKEL.RES", "VASKEL_DRIVE_C",
                             "VASKEL_DRIVE_X", "%tmp0", "Stato di uscita: 0", " 1 dopo un errore"})
    EXPECT_NE(text.find(needed), std::string::npos) << needed;
  // Plain ASCII in lines that fit an 80-column screen, each ended by a line end.
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LT(line.size(), 80u) << line;
    for (const char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << line;
  }
}

TEST(Usage, OtherFirstArgumentsKeepTheirMeaning) {
  struct argument {
    std::vector<std::string> args;
    bool sort;
  };
  const argument cases[] = {
      {{"-h"}, false},
      {{"-v"}, false},
      {{"--HELP"}, false},
      {{"--help=1"}, false},
      {{"help"}, false},
      {{"/S", "--help"}, true},
      {{"/s", "--version"}, true},
      {{"--", "--help"}, false},
  };
  for (const argument& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const station s;
    s.write("HROUTE.SYS", dos("X Q1ABC = Q1ABC.QA.QB\n"));
    const run_result r = s.run_with(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, run_header(c.sort).size()), run_header(c.sort));
    EXPECT_TRUE(test_support::file_exists(s.path("HROUTE.OLD")));
    EXPECT_TRUE(test_support::file_exists(s.path("VASKEL.RES")));
  }
}

}  // namespace
}  // namespace e2e
