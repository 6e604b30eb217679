// --help and --version as the first argument: the text, exit status 0, and no file of the
// station read or written. Every other first argument runs the program (the option forms of
// the maintenance runs hold those cases).
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "e2e/station.h"

namespace e2e {
namespace {

const std::string kVersion = "vaskel 1.6\nVASKEL v 1.6 Manutenzione hroute\n";

const std::string kHelp =
    "Uso: vaskel [/S]\n"
    "     vaskel --help | --version\n"
    "\n"
    "Pulisce HROUTE.SYS, il file delle rotte della stazione FBB: toglie i commenti,\n"
    "le righe malformate e i nominativi di forma errata, e lascia un solo record per\n"
    "nominativo. Il file com'era prima resta come HROUTE.OLD, il resoconto del\n"
    "lavoro va in VASKEL.RES.\n"
    "\n"
    "  /S         ordina anche i record, senza distinguere maiuscole e minuscole\n"
    "             (solo come primo argomento, /S o /s)\n"
    "  --help     mostra questo testo\n"
    "  --version  mostra la versione\n"
    "\n"
    "La stazione: vaskel legge INIT.SRV nella directory del nome con cui e' avviato\n"
    "se questo contiene una / (anche un link simbolico, come ./vaskel), altrimenti\n"
    "in quella del programma. La 5a riga significativa di INIT.SRV e' la directory\n"
    "di HROUTE.SYS e HROUTE.OLD (con la \\ finale), la 14a indica la directory di\n"
    "VASKEL.RES. Con /S i file temporanei %tmp0, %tmp1, ... vanno nella directory\n"
    "corrente.\n"
    "\n"
    "Le unita' DOS: un percorso C:\\... sta sotto la directory indicata dalla\n"
    "variabile VASKEL_DRIVE_C, e cosi' per ogni lettera (VASKEL_DRIVE_X); senza la\n"
    "variabile l'unita' e' la radice /. Maiuscole e minuscole dei nomi non contano.\n"
    "\n"
    "Stato di uscita: 0 a lavoro completo, 1 dopo un errore (anche quando il file\n"
    "ordinato non si puo' mettere al suo posto; HROUTE.OLD ha il file di prima).\n";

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
  struct asked {
    std::vector<std::string> args;
    std::string out;
  };
  const asked cases[] = {
      {{"--version"}, kVersion},
      {{"--version", "/S"}, kVersion},
      {{"--help"}, kHelp},
      {{"--help", "/S", "--version"}, kHelp},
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
  const station s;
  const std::string text = s.run_with({"--help"}).out;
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

}  // namespace
}  // namespace e2e
