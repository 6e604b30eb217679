// The command line as the operator types it: options wherever they stand, grouped or not,
// "--" and "-", the DOS switch /S, and unknown options, which change nothing at all.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "e2e/station.h"

namespace e2e {
namespace {

// Compared whole with standard output, so both lines and their line ends count. A new version
// number has to be changed in both lines here, or each --version and -V case fails.
const std::string kVersion = "vaskel 1.6\nVASKEL v 1.6 Manutenzione hroute\n";

// The help text, as the operator reads it.
const std::string kHelp =
    "Uso: vaskel [-n] [-q] [-c FILE] [-u UTENTE] [/S]\n"
    "     vaskel -h | --help | -V | --version\n"
    "\n"
    "Pulisce HROUTE.SYS, il file delle rotte della stazione FBB: toglie i commenti,\n"
    "le righe malformate e i nominativi di forma errata, e lascia un solo record per\n"
    "nominativo. Il file com'era prima resta come HROUTE.OLD, il resoconto\n"
    "dell'esecuzione va in VASKEL.RES.\n"
    "\n"
    "  /S             ordina anche i record, senza distinguere maiuscole e minuscole\n"
    "                 (/S o /s come primo argomento che non sia un'opzione)\n"
    "  -n, --dry-run  prova a vuoto: legge INIT.SRV e HROUTE.SYS come farebbe\n"
    "                 un'esecuzione normale, elenca le righe che toglierebbe e\n"
    "                 perche', e non crea, modifica, rinomina o cancella nessun file\n"
    "  -q, --quiet    per i log: una prima riga con data e ora, versione e file di\n"
    "                 configurazione, niente riquadro iniziale ne' righe vuote, ogni\n"
    "                 riga di avanzamento una volta sola, nel suo stato finale\n"
    "  -c, --config FILE\n"
    "                 la configurazione della stazione: INIT.SRV (se il nome e'\n"
    "                 INIT.SRV) o il fbb.conf del BBS per Linux\n"
    "  -u, --user UTENTE\n"
    "                 lavora come questo utente (nome o numero): root lo diventa,\n"
    "                 con i suoi gruppi e per sempre, prima di leggere qualunque\n"
    "                 file; chi non e' root puo' indicare solo se stesso\n"
    "  -h, --help     mostra questo testo\n"
    "  -V, --version  mostra la versione\n"
    "\n"
    "Le opzioni cominciano con - e valgono in qualunque posizione; -- chiude le\n"
    "opzioni. Le opzioni brevi si possono unire (-nq), le lunghe vanno scritte per\n"
    "intero. L'opzione /S conserva il suo significato DOS: ogni altro primo\n"
    "argomento che non sia un'opzione fa pulire il file senza ordinarlo. Con\n"
    "un'opzione sconosciuta vaskel non fa nulla: lo dice sullo standard error ed\n"
    "esce con 2.\n"
    "\n"
    "La prova a vuoto scrive una riga per ogni riga tolta: numero, tabulazione,\n"
    "motivo, tabulazione, testo. I motivi: commento; formato (meno di tre campi);\n"
    "punti (meno di due punti); nominativo (di forma errata); priorita M (il\n"
    "nominativo tiene la riga M, che comincia con \"P \"); sostituito K (la riga K\n"
    "ha preso il posto di questa); dopo Ctrl-Z (ogni riga da un Ctrl-Z in poi, che\n"
    "l'esecuzione non legge: per INIT.SRV un Ctrl-Z chiude i dati). Poi i conteggi\n"
    "e \"nessun file e' stato modificato\". Controlla anche ogni posto in cui\n"
    "un'esecuzione scriverebbe: per ognuno che non va scrive una riga sullo\n"
    "standard error, ed esce con 1.\n"
    "\n"
    "La stazione: vaskel legge INIT.SRV nella directory del nome con cui e' avviato\n"
    "se questo contiene una / (anche un link simbolico, come ./vaskel), altrimenti\n"
    "in quella del programma. La 5a riga significativa di INIT.SRV e' la directory\n"
    "di HROUTE.SYS e HROUTE.OLD (con la \\ finale), la 14a indica la directory di\n"
    "VASKEL.RES. Con /S i file temporanei %tmp0, %tmp1, ... vanno nella directory\n"
    "corrente (dove la directory non si puo' bloccare hanno nomi casuali, %tmp e\n"
    "sei lettere o cifre), e il primo e' creato prima di leggere HROUTE.SYS: se la\n"
    "directory non lo accetta, vaskel si ferma senza aver cambiato nulla. Con /S\n"
    "HROUTE.SYS cambia una volta sola, quando il file ordinato prende il suo posto:\n"
    "un'esecuzione con /S fallita, uccisa o interrotta lo lascia com'era o\n"
    "ordinato, mai pulito e non ordinato. In una directory che non si puo' bloccare\n"
    "vaskel non cancella i file lasciati da un'esecuzione interrotta: li nomina\n"
    "sullo standard error.\n"
    "\n"
    "Senza INIT.SRV accanto al programma vaskel legge il fbb.conf indicato da\n"
    "FBBCONF, o il primo che esiste fra /etc/ax25/fbb/fbb.conf,\n"
    "/usr/local/etc/ax25/fbb/fbb.conf, /etc/ax25/fbb.conf e\n"
    "/usr/local/etc/ax25/fbb.conf. Da fbb.conf: data e' la directory di hroute.sys\n"
    "e hroute.old, la directory di import (mail.in) riceve vaskel.res; i nomi sono\n"
    "minuscoli, i percorsi sono quelli di Linux e un Ctrl-Z non chiude i dati.\n"
    "\n"
    "Le unita' DOS: un percorso C:\\... sta sotto la directory indicata dalla\n"
    "variabile VASKEL_DRIVE_C, e cosi' per ogni lettera (VASKEL_DRIVE_X); senza la\n"
    "variabile l'unita' e' la radice /. Maiuscole e minuscole dei nomi non contano.\n"
    "\n"
    "Eseguito da root, vaskel lavora solo dove nessun altro puo' cambiare le cose:\n"
    "se un altro utente (o un gruppo diverso da quello di root, o chiunque) puo'\n"
    "scrivere il file di configurazione o una directory in cui vaskel legge o\n"
    "scrive (anche quelle sopra, e i link simbolici fino a HROUTE.SYS), si ferma\n"
    "senza aver letto la stazione ne' cambiato nulla, esce con 1 e dice sullo\n"
    "standard error chi puo' scriverci. Con -u e l'utente della stazione lavora\n"
    "come lui. In una directory con lo sticky bit (come /tmp) i file di root\n"
    "contano come sicuri.\n"
    "\n"
    "Stato di uscita: 0 a esecuzione completa (e dopo una prova a vuoto senza\n"
    "ostacoli), 1 dopo un errore (anche quando il file ordinato non si puo' mettere\n"
    "al suo posto: HROUTE.SYS resta com'era), 2 per un'opzione sconosciuta\n"
    "(o -c senza il file, o -u con un utente sconosciuto o, per chi non e' root,\n"
    "diverso da se stesso), 128 + il numero del segnale dopo un'interruzione\n"
    "(Ctrl-C, SIGTERM, SIGHUP).\n"
    "\n"
    "Per tutti i dettagli: man vaskel\n";

// The option is named as the program reports it, which is not always the argument as typed: a
// letter inside a group comes out alone with its dash, so -nx gives "-x", while a long option
// keeps its full text, so --help=1 gives "--help=1". The second line points to --help and ends the
// message; nothing may follow it.
std::string usage_error(const std::string& option) {
  return "vaskel: opzione sconosciuta: " + option + "\nUsa vaskel --help per l'uso del programma\n";
}

// The option is named in the form that was used: "-c" for -c and for the group -nqc, "--config"
// for the long form. A missing file has its own message but the same status 2 as an unknown
// option.
std::string lacks_file(const std::string& option) {
  return "vaskel: l'opzione " + option +
         " vuole il nome di un file\nUsa vaskel --help per l'uso del programma\n";
}

// Used when -u or --user is the last thing on the line. A user that is given but not known to the
// system gets a different message, spelled out in its own case in the table below.
std::string lacks_user(const std::string& option) {
  return "vaskel: l'opzione " + option +
         " vuole il nome (o il numero) di un utente\nUsa vaskel --help per l'uso del programma\n";
}

// Every case gets a station of its own, and the test looks at four things after the run: exit
// status, standard output, standard error and the bytes on disk. The two streams are compared
// whole, so an empty string in the table means that nothing at all may be written there.
TEST(Usage, HelpVersionAndUnknownOptionsTouchNothing) {
  const std::string& help = kHelp;
  struct asked {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string errors;
  };
  // The cases fix an order of precedence. Help or version anywhere beats every error, even a later
  // --config without its file; between help and version the first one wins, also inside a group,
  // so -hV prints the help. Without either, the first error from the left is the one reported: "-x
  // -c" complains about -x and says nothing of the missing file.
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
      {{"-S"}, 2, "", usage_error("-S")},
      {{"-nx", "-y"}, 2, "", usage_error("-x")},
      {{"--HELP"}, 2, "", usage_error("--HELP")},
      {{"--help=1"}, 2, "", usage_error("--help=1")},
      {{"--dry"}, 2, "", usage_error("--dry")},
      {{"--quiet", "--dry-run", "--sort"}, 2, "", usage_error("--sort")},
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
  // The station is built inside the loop, so files left by one case cannot hide or cause a failure
  // in the next.
  for (const asked& c : cases) {
    std::string trace;
    for (const std::string& a : c.args) trace += a + " ";
    // Puts the arguments of the case into every failure message below; without it a failed
    // comparison would not tell which row of the table it belongs to.
    SCOPED_TRACE(trace);
    const station s;
    s.write("HROUTE.SYS", dos("X Q1ABC = Q1ABC.QA.QB\n"));
    // The old backup differs from the route file on purpose. A run that went ahead would put the
    // route file's bytes in HROUTE.OLD, and the snapshot would show it even if HROUTE.SYS itself
    // came out unchanged.
    s.write("HROUTE.OLD", dos("X Q1OLD = Q1OLD.QA.QB\n"));
    // Taken after both files are written and before the program starts, so that any difference
    // found later comes from the program alone.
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
  // The station comes with an INIT.SRV, which has to go before the first run. The check for an
  // empty directory in the loop would also fail if it were still there.
  std::filesystem::remove(s.path("INIT.SRV"));
  // One station serves all three runs, one after the other, so a file left by the first would also
  // fail the checks of the later ones.
  for (const char* option : {"--help", "--version", "-z"}) {
    run_options options;
    options.args = {option};
    const run_result r = s.run(options);
    // The second character tells the options apart: it is 'z' only in "-z", the unknown option
    // that ends with 2; in the two long options it is a dash, and they end with 0.
    EXPECT_EQ(r.status, option[1] == 'z' ? 2 : 0) << option;
    // Fails only when both streams are empty: help and version write to standard output, the usage
    // error to standard error, and either is enough here. The exact texts are checked in the test
    // above.
    EXPECT_FALSE(r.out.empty() && r.errors.empty()) << option;
    EXPECT_EQ(test_support::list_dir(s.fbb_dir()), "") << option;
  }
}

TEST(Usage, HelpTextTellsTheOperatorWhatTheyNeed) {
  const station s;
  const std::string text = s.run_with({"--help"}).out;
  // Each fragment is searched for in the text as printed, line ends included, so a fragment must
  // lie within one line of the help. Rewrapping a paragraph can therefore break this list even
  // when no word has changed.
  for (const char* needed : {"Uso: vaskel [-n] [-q] [-c FILE] [-u UTENTE] [/S]",
                             "-c, --config FILE",
                             "-u, --user UTENTE",
                             "fbb.conf",
                             "FBBCONF",
                             "-h | --help",
                             "-V | --version",
                             "-n, --dry-run",
                             "-q, --quiet",
                             "(-nq)",
                             "--",
                             "/S",
                             "conserva il suo significato",
                             "INIT.SRV",
                             "5a riga",
                             "14a",
                             "HROUTE.SYS",
                             "HROUTE.OLD",
                             "VASKEL.RES",
                             "VASKEL_DRIVE_C",
                             "VASKEL_DRIVE_X",
                             "%tmp0",
                             "commento",
                             "formato",
                             "punti",
                             "nominativo",
                             "priorita M",
                             "sostituito K",
                             "Stato di uscita: 0",
                             "2 per un'opzione sconosciuta",
                             "128 + il numero del segnale",
                             "man vaskel"})
    EXPECT_NE(text.find(needed), std::string::npos) << needed;
  // Plain ASCII in lines that fit an 80-column screen, each ended by a line end.
  ASSERT_FALSE(text.empty());
  // The loop below cannot see this: getline returns a last line in the same way whether or not a
  // line end closes it.
  EXPECT_EQ(text.back(), '\n');
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LT(line.size(), 80u) << line;
    // Accepts the space up to '~'. The line end is already removed by getline, so a tab, a
    // carriage return or a byte of an accented letter fails, whether char is signed or not.
    for (const char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << line;
  }
}

// Arguments that run: which of them turn on sorting, the dry run and the quiet console.
TEST(Usage, OptionsStandAnywhereAndTheSwitchKeepsItsMeaning) {
  // The three flags say what the arguments must switch on. The environment has a default, so that
  // only the case that needs a variable has to give one.
  struct argument {
    std::vector<std::string> args;
    bool sort;
    bool dry_run;
    bool quiet;
    std::vector<std::pair<std::string, std::string>> env = {};
  };
  // Only the first argument that is not an option can be the switch. In "/x /S" that is /x, so
  // nothing is sorted; in "-q -- -n /S" it is -n, which after "--" is no longer an option, so the
  // run is neither dry nor sorted. POSIXLY_CORRECT, which makes getopt stop at the first
  // non-option, must not keep the -n after /S from being seen.
  const argument cases[] = {
      {{}, false, false, false},
      {{"/S"}, true, false, false},
      {{"/s", "/x"}, true, false, false},
      {{"/x", "/S"}, false, false, false},
      {{"help"}, false, false, false},
      {{"/SORT"}, false, false, false},
      {{"-n"}, false, true, false},
      {{"--dry-run", "/S"}, true, true, false},
      {{"/S", "-n"}, true, true, false},
      {{"/S", "-n"}, true, true, false, {{"POSIXLY_CORRECT", "1"}}},
      {{"-q"}, false, false, true},
      {{"/s", "--quiet"}, true, false, true},
      {{"-nq"}, false, true, true},
      {{"-q", "/S", "-n"}, true, true, true},
      {{"-qn", "-q", "--quiet"}, false, true, true},
      // "--" ends the options: what follows is the switch or ignored.
      {{"--", "--help"}, false, false, false},
      {{"--", "/S"}, true, false, false},
      {{"-q", "--", "-n", "/S"}, false, false, true},
      {{"/S", "--", "-x"}, true, false, false},
      // "-" alone is no option: it is the switch, and not /S.
      {{"-"}, false, false, false},
      {{"-", "/S"}, false, false, false},
      {{"-n", "-"}, false, true, false},
  };
  for (const argument& c : cases) {
    std::string trace;
    for (const std::string& a : c.args) trace += a + " ";
    // Two cases have the same arguments, /S and -n, and differ only in the environment; the added
    // words tell them apart in a failure.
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
    EXPECT_EQ(r.errors, "");
    std::string header = run_header(c.sort);
    // -q begins with the log's line and leaves out the banner (its line end, four rows of 45
    // bytes and their line ends, the line end of its message line) and the empty line after it.
    std::string out = r.out;
    // The log line is checked and cut off first, then the banner is taken out of the expected
    // header: 1 + 184 + 1 + 1 = 187 bytes from its start. A change to the banner's rows or width
    // has to be carried over to this sum.
    if (c.quiet) {
      EXPECT_TRUE(starts_log(r.out, r, s.fbb_dir() + "/INIT.SRV"));
      out = after_log_line(r.out);
      header.erase(0, 1 + 4 * 46 + 1 + 1);
    }
    EXPECT_EQ(out.substr(0, header.size()), header);
    // A failed EXPECT does not stop the test, so this line is also reached when the output is
    // shorter than the header. Without the min, substr would then throw out_of_range instead of
    // giving an empty rest.
    const std::string rest = out.substr(std::min(header.size(), out.size()));
    // The rest is compared whole and is the same with or without /S and -q: a dry run announces
    // sorting in the header at most. The last character of the counts is replaced by a line end,
    // because here they are written once, as a finished line.
    if (c.dry_run) {
      std::string counts = progress(2, 1, 0);
      counts.back() = '\n';
      EXPECT_EQ(rest,
                "2\tcommento\t#\n" + counts + "Prova a vuoto: nessun file e' stato modificato.\n");
      EXPECT_EQ(test_support::snapshot(s.root()), before);
    } else {
      // The backup must hold the file as it was before cleaning, comment line included.
      EXPECT_EQ(s.read("HROUTE.OLD"), route);
      EXPECT_TRUE(test_support::file_exists(s.path("VASKEL.RES")));
      // Compared with the flag, so it is checked both ways: a quiet run must end with exactly this
      // line, and any other run must not.
      EXPECT_EQ(rest.ends_with("Terminato..\n"), c.quiet) << rest;
      // The counts must come before the first line end of a quiet run, or before the first
      // carriage return of an ordinary one, which rewrites its progress in place. If the counts
      // are missing, find returns npos, which is less than nothing, and the check fails.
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
    // Makes writes to standard output fail for lack of space, the answer expected on standard
    // error below.
    options.console = console_state::full;
    const run_result r = s.run(options);
    EXPECT_EQ(r.status, 1);
    // The reason is taken from strerror and not written out, since its wording belongs to the C
    // library.
    EXPECT_EQ(r.errors, std::string("vaskel: standard output: ") + std::strerror(ENOSPC) + "\n");
    // INIT.SRV is what the station starts with, so this shows that the failed output left no other
    // file behind.
    EXPECT_EQ(s.listing(), "INIT.SRV");
  }
}

}  // namespace
}  // namespace e2e
