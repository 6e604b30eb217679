// The command line as the operator types it: options wherever they stand, grouped or not,
// "--" and "-", the DOS switch /S, and unknown options, which change nothing at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/station.h"

namespace e2e {
namespace {

const std::string kVersion = "vaskel 1.6\nVASKEL v 1.6 Manutenzione hroute\n";

// The help's first lines, exactly as the operator reads them: the two ways to start it.
const std::string kUsageLines =
    "Uso: vaskel [-n] [-q] [-c FILE] [-u UTENTE] [/S]\n"
    "     vaskel -h | --help | -V | --version\n";

// Whether `text` is the help: its usage lines first, the pointer to the manual last.
bool is_help(const std::string& text) {
  return text.starts_with(kUsageLines) && text.ends_with(" man vaskel\n");
}

std::string usage_error(const std::string& option) {
  return "vaskel: opzione sconosciuta: " + option + "\nUsa vaskel --help per l'uso del programma\n";
}

std::string sort_option_error(const std::string& option) {
  return "vaskel: opzione sconosciuta: " + option +
         " (per ordinare si usa /S)\nUsa vaskel --help per l'uso del programma\n";
}

std::string lacks_file(const std::string& option) {
  return "vaskel: l'opzione " + option +
         " vuole il nome di un file\nUsa vaskel --help per l'uso del programma\n";
}

std::string lacks_user(const std::string& option) {
  return "vaskel: l'opzione " + option +
         " vuole il nome (o il numero) di un utente\nUsa vaskel --help per l'uso del programma\n";
}

TEST(Usage, HelpVersionAndUnknownOptionsTouchNothing) {
  // What --help prints, the same however the operator asks for it.
  const std::string help = station().run_with({"--help"}).out;
  ASSERT_TRUE(is_help(help)) << help;
  struct asked {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string errors;
  };
  const asked cases[] = {
      {{"--version"}, 0, kVersion, ""},
      {{"-V"}, 0, kVersion, ""},
      {{"--version", "/S"}, 0, kVersion, ""},
      {{"/S", "-V"}, 0, kVersion, ""},
      {{"--help"}, 0, help, ""},
      {{"-h"}, 0, help, ""},
      {{"/s", "--help"}, 0, help, ""},
      {{"-nqh"}, 0, help, ""},
      {{"-q", "x", "-h"}, 0, help, ""},
      // The first of the two wins.
      {{"--help", "/S", "--version"}, 0, help, ""},
      {{"-V", "-h"}, 0, kVersion, ""},
      {{"-hV"}, 0, help, ""},
      // Help and version win over an unknown option, wherever it stands.
      {{"--bogus", "--help"}, 0, help, ""},
      {{"-xV"}, 0, kVersion, ""},
      // Unknown options: only the first is named.
      {{"-x"}, 2, "", usage_error("-x")},
      {{"-?"}, 2, "", usage_error("-?")},
      {{"-v"}, 2, "", usage_error("-v")},
      // The options an operator may try for the sort name /S.
      {{"-S"}, 2, "", sort_option_error("-S")},
      {{"-s"}, 2, "", sort_option_error("-s")},
      {{"-ns", "/S"}, 2, "", sort_option_error("-s")},
      {{"--sort", "-s"}, 2, "", sort_option_error("--sort")},
      {{"--sort=yes"}, 2, "", usage_error("--sort=yes")},
      {{"-nx", "-y"}, 2, "", usage_error("-x")},
      {{"--HELP"}, 2, "", usage_error("--HELP")},
      {{"--help=1"}, 2, "", usage_error("--help=1")},
      {{"--dry"}, 2, "", usage_error("--dry")},
      {{"--quiet", "--dry-run", "--sort"}, 2, "", sort_option_error("--sort")},
      {{"/S", "--bogus"}, 2, "", usage_error("--bogus")},
      {{"HROUTE.SYS", "-n", "-Q"}, 2, "", usage_error("-Q")},
      // -c and --config without their file.
      {{"-c"}, 2, "", lacks_file("-c")},
      {{"/S", "-nqc"}, 2, "", lacks_file("-c")},
      {{"--config"}, 2, "", lacks_file("--config")},
      {{"-x", "-c"}, 2, "", usage_error("-x")},
      {{"-h", "--config"}, 0, help, ""},
      // -u and --user without their user, or with one the system does not know.
      {{"-qu"}, 2, "", lacks_user("-u")},
      {{"--user"}, 2, "", lacks_user("--user")},
      {{"-u", "vaskel-nessuno", "/S"},
       2,
       "",
       "vaskel: utente sconosciuto: vaskel-nessuno\nUsa vaskel --help per l'uso del programma\n"},
      {{"-h", "--user"}, 0, help, ""},
  };
  for (const asked& c : cases) {
    std::string trace;
    for (const std::string& a : c.args) trace += a + " ";
    SCOPED_TRACE(trace);
    const station s;
    s.write("HROUTE.SYS", dos("X Q1ABC = Q1ABC.QA.QB\n"));
    s.write("HROUTE.OLD", dos("X Q1OLD = Q1OLD.QA.QB\n"));
    const std::string before = test_support::snapshot(s.root());
    run_options options;
    options.args = c.args;
    const run_result r = s.run(options);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.errors, c.errors);
    EXPECT_EQ(test_support::snapshot(s.root()), before);
  }
}

TEST(Usage, HelpAndUsageErrorsNeedNoStationAtAll) {
  // No INIT.SRV beside the program: a run would fail at once, these do not look.
  const station s;
  std::filesystem::remove(s.path("INIT.SRV"));
  for (const char* option : {"--help", "--version", "-z"}) {
    run_options options;
    options.args = {option};
    const run_result r = s.run(options);
    EXPECT_EQ(r.status, option[1] == 'z' ? 2 : 0) << option;
    EXPECT_FALSE(r.out.empty() && r.errors.empty()) << option;
    EXPECT_EQ(test_support::list_dir(s.fbb_dir()), "") << option;
  }
}

// The options the program takes, as the operator types them: the short and the long
// spelling, the value the option wants (if any), and whether it answers at once (the help and
// the version) rather than run.
struct known_option {
  std::string short_form;
  std::string long_form;
  std::string value;
  bool answers;
};
const known_option kOptions[] = {
    {"-n", "--dry-run", "", false},    {"-q", "--quiet", "", false},
    {"-c", "--config", "FILE", false}, {"-u", "--user", "UTENTE", false},
    {"-h", "--help", "", true},        {"-V", "--version", "", true},
};

// The help with every run of blanks and line ends as one blank, so a phrase is found
// wherever the lines break.
std::string folded(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const bool blank = c == ' ' || c == '\n';
    if (!blank)
      out += c;
    else if (!out.empty() && out.back() != ' ')
      out += ' ';
  }
  return out;
}

// The words of a text, without the punctuation around them.
std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) {
    const size_t first = word.find_first_not_of("(");
    const size_t last = word.find_last_not_of("),;:.");
    if (first != std::string::npos && last != std::string::npos && first <= last)
      words.push_back(word.substr(first, last - first + 1));
  }
  return words;
}

// The usage lines word for word, then the option table: each of its entries (a line
// indented by two blanks) names one option the program takes, in its spellings, and every
// option the program takes has its entry.
TEST(Usage, HelpShowsEveryOptionTheProgramTakes) {
  const station s;
  const std::string help = s.run_with({"--help"}).out;
  EXPECT_TRUE(help.starts_with(kUsageLines)) << help;
  std::vector<std::string> entries;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("  ") && line.size() > 2 && line[2] != ' ')
      entries.push_back(line.substr(2, line.find("  ", 2) - 2));
  std::vector<std::string> expected = {"/S"};
  for (const known_option& o : kOptions)
    expected.push_back(o.short_form + ", " + o.long_form + (o.value.empty() ? "" : " " + o.value));
  EXPECT_EQ(entries, expected);

  // Each option of that list is one the program knows: after it (and its value) the unknown
  // option is the one named, or the help or the version answers.
  for (const known_option& o : kOptions) {
    for (const std::string& spelling : {o.short_form, o.long_form}) {
      SCOPED_TRACE(spelling);
      run_options options;
      options.args = {spelling};
      if (!o.value.empty()) options.args.push_back(o.value);
      options.args.push_back("-x");
      const run_result r = s.run(options);
      EXPECT_EQ(r.status, o.answers ? 0 : 2);
      EXPECT_EQ(r.errors, o.answers ? "" : usage_error("-x"));
      EXPECT_EQ(r.out.empty(), !o.answers);
    }
  }
}

TEST(Usage, HelpTextTellsTheOperatorWhatTheyNeed) {
  const station s;
  const std::string text = s.run_with({"--help"}).out;
  const std::string all = folded(text);
  struct needed {
    const char* what;
    const char* phrase;
  };
  const needed phrases[] = {
      {"the station's files", "INIT.SRV"},
      {"the station's files", "HROUTE.SYS"},
      {"the station's files", "HROUTE.OLD"},
      {"the station's files", "VASKEL.RES"},
      {"the meaningful lines of INIT.SRV it reads", "5a riga"},
      {"the meaningful lines of INIT.SRV it reads", "14a"},
      {"the Linux station's configuration", "fbb.conf"},
      {"the environment", "FBBCONF"},
      {"the environment", "VASKEL_DRIVE_C"},
      {"the environment", "VASKEL_DRIVE_X"},
      {"the switch", "conserva il suo significato DOS"},
      {"the sort's spellings that are no option", "-s, -S o --sort: per ordinare si usa /S"},
      {"the reasons of the dry run's listing", "commento"},
      {"the reasons of the dry run's listing", "formato"},
      {"the reasons of the dry run's listing", "punti"},
      {"the reasons of the dry run's listing", "nominativo"},
      {"the reasons of the dry run's listing", "priorita M"},
      {"the reasons of the dry run's listing", "sostituito K"},
      {"the reasons of the dry run's listing", "dopo Ctrl-Z"},
  };
  for (const needed& n : phrases)
    EXPECT_NE(all.find(n.phrase), std::string::npos) << n.what << ": " << n.phrase;
  // Grouped short options, and "--" ending the options.
  const std::vector<std::string> words = words_of(text);
  for (const char* word : {"-nq", "--"})
    EXPECT_NE(std::find(words.begin(), words.end(), word), words.end()) << word;

  // The exit statuses, in their own paragraph: 0, 1, 2 and 128 + the signal's number.
  const size_t statuses = text.find("\n\nStato di uscita:");
  ASSERT_NE(statuses, std::string::npos);
  const size_t start = statuses + 2;
  const std::string paragraph = text.substr(start, text.find("\n\n", start) - start);
  const std::vector<std::string> told = words_of(paragraph);
  for (const char* status : {"0", "1", "2", "128"})
    EXPECT_NE(std::find(told.begin(), told.end(), status), told.end()) << status;
  EXPECT_NE(folded(paragraph).find("128 + il numero del segnale"), std::string::npos) << paragraph;

  // Plain ASCII in lines that fit an 80-column screen, each ended by a line end.
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LT(line.size(), 80u) << line;
    for (const char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << line;
  }
}

// Arguments that run: which of them turn on sorting, the dry run and the quiet console.
TEST(Usage, OptionsStandAnywhereAndTheSwitchKeepsItsMeaning) {
  struct argument {
    std::vector<std::string> args;
    bool sort;
    bool dry_run;
    bool quiet;
    std::string errors = "";  // the arguments that do nothing, told
    std::vector<std::pair<std::string, std::string>> env = {};
  };
  const auto ignored = [](const std::string& argument) {
    return "vaskel: argomento ignorato: " + argument + " (per ordinare si usa /S)\n";
  };
  const auto late_switch = [](const std::string& argument) {
    return "vaskel: " + argument +
           " ignorato: /S deve essere il primo argomento che non sia un'opzione\n";
  };
  const argument cases[] = {
      {{}, false, false, false},
      {{"/S"}, true, false, false},
      {{"/s", "/x"}, true, false, false, ignored("/x")},
      {{"/x", "/S"}, false, false, false, ignored("/x") + late_switch("/S")},
      {{"help"}, false, false, false, ignored("help")},
      {{"/SORT"}, false, false, false, ignored("/SORT")},
      {{"-n"}, false, true, false},
      {{"--dry-run", "/S"}, true, true, false},
      {{"/S", "-n"}, true, true, false},
      {{"/S", "-n"}, true, true, false, "", {{"POSIXLY_CORRECT", "1"}}},
      {{"-q"}, false, false, true},
      {{"/s", "--quiet"}, true, false, true},
      {{"-nq"}, false, true, true},
      {{"-q", "/S", "-n"}, true, true, true},
      {{"-qn", "-q", "--quiet"}, false, true, true},
      // "--" ends the options: what follows is the switch or ignored.
      {{"--", "--help"}, false, false, false, ignored("--help")},
      {{"--", "/S"}, true, false, false},
      {{"-q", "--", "-n", "/S"}, false, false, true, ignored("-n") + late_switch("/S")},
      {{"/S", "--", "-x"}, true, false, false, ignored("-x")},
      // "-" alone is no option: it is the switch, and not /S.
      {{"-"}, false, false, false, ignored("-")},
      {{"-", "/S"}, false, false, false, ignored("-") + late_switch("/S")},
      {{"-n", "-"}, false, true, false, ignored("-")},
      {{"-nq", "S"}, false, true, true, ignored("S")},
  };
  for (const argument& c : cases) {
    std::string trace;
    for (const std::string& a : c.args) trace += a + " ";
    SCOPED_TRACE(trace + (c.env.empty() ? "" : "with POSIXLY_CORRECT"));
    const station s;
    const std::string route = dos("X Q1ABC = Q1ABC.QA.QB\n#\n");
    s.write("HROUTE.SYS", route);
    const std::string before = test_support::snapshot(s.root());
    run_options options;
    options.args = c.args;
    options.env = c.env;
    const run_result r = s.run(options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, c.errors);
    std::string header = run_header(c.sort);
    // -q begins with the log's line and leaves out the banner (its line end, four rows of 45
    // bytes and their line ends, the line end of its message line) and the empty line after it.
    std::string out = r.out;
    if (c.quiet) {
      EXPECT_TRUE(starts_log(r.out, r, s.fbb_dir() + "/INIT.SRV"));
      out = after_log_line(r.out);
      header.erase(0, 1 + 4 * 46 + 1 + 1);
    }
    EXPECT_EQ(out.substr(0, header.size()), header);
    const std::string rest = out.substr(std::min(header.size(), out.size()));
    if (c.dry_run) {
      std::string counts = progress(2, 1, 0);
      counts.back() = '\n';
      EXPECT_EQ(rest,
                "2\tcommento\t#\n" + counts + "Prova a vuoto: nessun file e' stato modificato.\n");
      EXPECT_EQ(test_support::snapshot(s.root()), before);
    } else {
      EXPECT_EQ(s.read("HROUTE.OLD"), route);
      EXPECT_TRUE(test_support::file_exists(s.path("VASKEL.RES")));
      EXPECT_EQ(rest.ends_with("Terminato..\n"), c.quiet) << rest;
      EXPECT_EQ(rest.find("Record validi:") < rest.find(c.quiet ? "\n" : "\r"), true);
      EXPECT_EQ(rest.find("Ordinamento record") != std::string::npos, c.sort);
    }
  }
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// Help or version that standard output does not take (vaskel --help >/dev/full): status 1
// and the reason on standard error, as the GNU tools do.
TEST(Usage, HelpOrVersionThatCannotBeWrittenEndsWithStatus1) {
  for (const char* option : {"--help", "-V"}) {
    SCOPED_TRACE(option);
    const station s;
    run_options options;
    options.args = {option};
    options.console = console_state::full;
    const run_result r = s.run(options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors, std::string("vaskel: standard output: ") + std::strerror(ENOSPC) + "\n");
    EXPECT_EQ(s.listing(), "INIT.SRV");
  }
}

}  // namespace
}  // namespace e2e
