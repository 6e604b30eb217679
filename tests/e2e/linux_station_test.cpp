// Stations described by fbb.conf instead of INIT.SRV, found through --config, FBBCONF or the
// usual places: lower-case names, host paths on the console, and a Ctrl-Z that ends the data
// as on every station; and the order in which the configuration is chosen.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "e2e/station.h"
#include "platform/disk.h"
#include "run/run_program.h"

namespace e2e {
namespace {

using test_support::read_file;
using test_support::write_file;

const std::string kRoute =
    dos("V Q1ABC.QA.QB\n"
        "# Q2DEF.QA.QB\n"  // a route the BBS superseded
        "X Q3GHI = Q3GHI.QA.QB\n"
        "P Q1ABC = Q1ABC.QC.QD\n");
const std::string kVerdicts = "kxkd";
const std::string kCleaned = dos("P Q1ABC = Q1ABC.QC.QD\nX Q3GHI = Q3GHI.QA.QB\n");

using environment = std::vector<std::pair<std::string, std::string>>;

run_options options_of(std::vector<std::string> args, environment env = {}, std::string argv0 = {},
                       std::string cwd = {}) {
  run_options options;
  options.args = std::move(args);
  options.env = std::move(env);
  options.argv0 = std::move(argv0);
  options.cwd = std::move(cwd);
  return options;
}

// A station laid out as the Linux BBS lays it out, under a scratch root: fbb.conf in etc/,
// the data directory var/fbb/ with its mail/ directory, and the program in bin/, where no
// INIT.SRV lies. Runs start in the data directory.
class linux_station {
 public:
  linux_station() {
    for (const char* dir : {"etc", "bin", "var/fbb/mail"})
      std::filesystem::create_directories(root_ / dir);
  }
  std::string at(const std::string& relative) const { return root_ / relative; }
  std::string data(const std::string& name = "") const { return at("var/fbb/" + name); }
  std::string conf() const { return at("etc/fbb.conf"); }
  // Writes fbb.conf with every "ROOT" replaced by the scratch root.
  void write_conf(std::string text, const std::string& path = "") const {
    for (size_t at; (at = text.find("ROOT")) != std::string::npos;)
      text.replace(at, 4, root_.path());
    write_file(path.empty() ? conf() : path, text);
  }
  run_result run(run_options options) const {
    return run_program(VASKEL_BINARY, options, at("bin/vaskel"), data(), root_.path());
  }
  std::string snapshot() const { return test_support::snapshot(root_.path()); }

 private:
  test_support::scratch_dir root_;
};

// The console of a complete run with the paths as the host has them.
std::string complete_linux_run(std::string_view verdicts, const std::string& route,
                               const std::string& backup, const std::string& report) {
  long records = 0;
  for (const char verdict : verdicts) records += verdict == 'k';
  return run_header(false, report) + pass_progress(verdicts) +
         rename_and_write(records, route, backup) + report_and_end(report);
}

TEST(LinuxStation, FoundThroughEachWayIn) {
  struct way_in {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    bool sorted = false;
  };
  const way_in ways[] = {
      {"-c FILE", {"-c", "CONF"}, {}},
      {"--config=FILE", {"--config=CONF"}, {}},
      {"--config FILE, behind the switch", {"/s", "--config", "CONF"}, {}, true},
      {"-c FILE over FBBCONF", {"-cCONF"}, {{"FBBCONF", "/nowhere/fbb.conf"}}},
      {"FBBCONF", {}, {{"FBBCONF", "CONF"}}},
      {"FBBCONF over the usual places", {}, {{"FBBCONF", "CONF"}, {"VASKEL_FBBCONF_PATH", "/"}}},
      {"the first usual place that exists", {}, {{"VASKEL_FBBCONF_PATH", "NONE:CONF:/"}}},
      {"an empty FBBCONF counts as unset", {}, {{"FBBCONF", ""}, {"VASKEL_FBBCONF_PATH", "CONF"}}},
  };
  for (const way_in& way : ways) {
    SCOPED_TRACE(way.what);
    const linux_station s;
    s.write_conf("callsign = Q9BBS\ndata = ROOT/var/fbb\nimport = ROOT/var/fbb/mail/mail.in\n");
    write_file(s.data("hroute.sys"), kRoute);
    const auto named = [&](std::string text) {
      for (const auto& [word, path] :
           {std::pair<std::string, std::string>{"CONF", s.conf()}, {"NONE", s.at("none")}})
        for (size_t at; (at = text.find(word)) != std::string::npos;)
          text.replace(at, word.size(), path);
      return text;
    };
    run_options options;
    for (const std::string& a : way.args) options.args.push_back(named(a));
    for (const auto& [name, value] : way.env) options.env.emplace_back(name, named(value));
    const run_result r = s.run(options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, "");
    std::string want = complete_linux_run(kVerdicts, s.data("hroute.sys"), s.data("hroute.old"),
                                          s.data("mail/vaskel.res"));
    if (way.sorted) {
      // Sorted: the header says so, the sort follows the writer.
      want = run_header(true, s.data("mail/vaskel.res")) + pass_progress(kVerdicts) +
             rename_and_write(2, s.data("hroute.sys"), s.data("hroute.old")) +
             "\nOrdinamento record    ok\nScrivo " + s.data("hroute.sys") + "  ok" +
             report_and_end(s.data("mail/vaskel.res"));
    }
    EXPECT_EQ(r.out, want);
    EXPECT_EQ(read_file(s.data("hroute.sys")), kCleaned);
    EXPECT_EQ(read_file(s.data("hroute.old")), kRoute);
    EXPECT_TRUE(is_report(read_file(s.data("mail/vaskel.res")), count(kVerdicts), r));
    EXPECT_EQ(test_support::list_dir(s.data()), "hroute.old hroute.sys mail");
    EXPECT_EQ(test_support::list_dir(s.data("mail")), "vaskel.res");
  }
}

TEST(LinuxStation, FbbConfAndItsFilesAsTheBbsLeavesThem) {
  struct layout_case {
    const char* what;
    std::string conf;
    std::map<std::string, std::string> before;  // files under the root
    std::string route, backup, report;          // where the run keeps them, under the root
    std::string input;
    std::string verdicts;
    std::string cleaned;
    std::string listing;  // of the data directory afterwards
  };
  const layout_case cases[] = {
      {"data without its final /",
       "data = ROOT/var/fbb\nimport = ROOT/var/fbb/mail/mail.in\n",
       {},
       "var/fbb/hroute.sys",
       "var/fbb/hroute.old",
       "var/fbb/mail/vaskel.res",
       kRoute,
       kVerdicts,
       kCleaned,
       "hroute.old hroute.sys mail"},
      {"data given twice, the last one quoted, in CR LF lines",
       "# fbb.conf\r\ndata = ROOT/etc\r\n  Data = \"ROOT/var/fbb/\"  "
       "\r\nimport=ROOT/var/fbb/mail.in\r\n",
       {},
       "var/fbb/hroute.sys",
       "var/fbb/hroute.old",
       "var/fbb/vaskel.res",
       kRoute,
       kVerdicts,
       kCleaned,
       "hroute.old hroute.sys mail vaskel.res"},
      {"import in another directory",
       "data = ROOT/var/fbb/\nimport = ROOT/spool/mail.in\n",
       {{"spool/mail.in", "SP Q9BBS\n"}},
       "var/fbb/hroute.sys",
       "var/fbb/hroute.old",
       "spool/vaskel.res",
       kRoute,
       kVerdicts,
       kCleaned,
       "hroute.old hroute.sys mail"},
      {"names already there in upper case",
       "data = ROOT/var/fbb/\nimport = ROOT/var/fbb/mail/mail.in\n",
       {{"var/fbb/Hroute.Old", "old"}, {"var/fbb/mail/VASKEL.RES", "old"}},
       "var/fbb/HROUTE.SYS",
       "var/fbb/Hroute.Old",
       "var/fbb/mail/VASKEL.RES",
       kRoute,
       kVerdicts,
       kCleaned,
       "HROUTE.SYS Hroute.Old mail"},
      {"a Ctrl-Z ends the data, lines after it dropped unread",
       "data = ROOT/var/fbb\nimport = ROOT/var/fbb/mail/mail.in\n",
       {},
       "var/fbb/hroute.sys",
       "var/fbb/hroute.old",
       "var/fbb/mail/vaskel.res",
       dos("X Q1ABC = Q1ABC.QA.QB\n") + "\x1A" + dos("V Q2DEF.QA.QB\nX Q3\x1AGHI = Q3GHI.QA.QB\n"),
       "k",
       dos("X Q1ABC = Q1ABC.QA.QB\n"),
       "hroute.old hroute.sys mail"},
  };
  for (const layout_case& c : cases) {
    SCOPED_TRACE(c.what);
    const linux_station s;
    s.write_conf(c.conf);
    for (const auto& [name, bytes] : c.before) {
      std::filesystem::create_directories(std::filesystem::path(s.at(name)).parent_path());
      write_file(s.at(name), bytes);
    }
    write_file(s.at(c.route), c.input);
    const run_result r = s.run(options_of({"-c", s.conf()}));
    EXPECT_EQ(r.status, 0);
    // Whatever the route file's letter case, a complete run writes nothing on standard error.
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.out, complete_linux_run(c.verdicts, s.at(c.route), s.at(c.backup), s.at(c.report)));
    EXPECT_EQ(read_file(s.at(c.route)), c.cleaned);
    EXPECT_EQ(read_file(s.at(c.backup)), c.input);
    EXPECT_TRUE(is_report(read_file(s.at(c.report)), count(c.verdicts), r));
    EXPECT_EQ(test_support::list_dir(s.data()), c.listing);
  }
}

TEST(LinuxStation, FbbConfThatNamesNoStationChangesNothing) {
  struct broken_case {
    const char* what;
    std::string conf;  // empty: no fbb.conf at all
    std::string errors;
  };
  const broken_case cases[] = {
      {"an empty data", "data =   \r\nimport = ROOT/var/fbb/mail/mail.in\n",
       "vaskel: CONF: la voce data (la directory di hroute.sys) e' vuota\n"},
      {"an empty quoted data", "data = \"\"\n",
       "vaskel: CONF: la voce data (la directory di hroute.sys) e' vuota\n"},
      {"no such file", "", "vaskel: CONF: No such file or directory\n"},
  };
  for (const broken_case& c : cases) {
    SCOPED_TRACE(c.what);
    const linux_station s;
    if (!c.conf.empty()) s.write_conf(c.conf);
    write_file(s.data("hroute.sys"), kRoute);
    const std::string before = s.snapshot();
    for (const bool through_variable : {false, true}) {
      run_options options;
      if (through_variable)
        options.env = {{"FBBCONF", s.conf()}};
      else
        options.args = {"--config=" + s.conf(), "/S"};
      const run_result r = s.run(options);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "Spiacente non riesco ad aprire " + s.conf() + "\a\n");
      std::string errors = c.errors;
      errors.replace(errors.find("CONF"), 4, s.conf());
      EXPECT_EQ(r.errors, errors);
      EXPECT_EQ(s.snapshot(), before);
    }
  }
}

// The dry run reads an fbb.conf station's route file as its run does: up to the Ctrl-Z that
// ends the data, and lists each line from the Ctrl-Z on, which the run drops unread.
TEST(LinuxStation, DryRunListsWhatFollowsACtrlZ) {
  const linux_station s;
  s.write_conf("data = ROOT/var/fbb\nimport = ROOT/var/fbb/mail/mail.in\n");
  const std::string input =
      dos("X Q1ABC = Q1ABC.QA.QB\n") + "\x1A" + dos("X Q2DEF = Q2DEF.QA\nX Q1ABC = Q1ABC.QC.QD\n");
  write_file(s.data("hroute.sys"), input);
  const std::string before = s.snapshot();
  const run_result r = s.run(options_of({"-nq", "-c", s.conf()}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.errors, "");
  // The log's first line names the fbb.conf the run read.
  EXPECT_TRUE(starts_log(r.out, r, s.conf()));
  EXPECT_EQ(after_log_line(r.out),
            "/S per ordinamento record\nVASKEL v 1.6 Manutenzione hroute\nFile di report: " +
                s.data("mail/vaskel.res") +
                "\n2\tdopo Ctrl-Z\t\\x1aX Q2DEF = Q2DEF.QA\n"
                "3\tdopo Ctrl-Z\tX Q1ABC = Q1ABC.QC.QD\n"
                "Record validi:         1 su: 1           scartati: 0      doppi 0\n"
                "Prova a vuoto: nessun file e' stato modificato.\n");
  EXPECT_EQ(s.snapshot(), before);
}

// The configuration's places in their order: --config, INIT.SRV beside the program, FBBCONF,
// the usual places; none of them tells where it looked and the ways out.
TEST(LinuxStation, InitSrvBesideTheProgramComesBeforeFbbConf) {
  const linux_station other;
  other.write_conf("data = ROOT/var/fbb\nimport = ROOT/var/fbb/mail/mail.in\n");
  write_file(other.data("hroute.sys"), kRoute);
  const std::string linux_before = other.snapshot();
  const std::vector<std::pair<std::string, std::string>> fbbconf = {
      {"FBBCONF", other.conf()}, {"VASKEL_FBBCONF_PATH", other.conf()}};
  {
    // INIT.SRV beside the program, in whatever letter case, wins over FBBCONF.
    for (const char* init_name : {"INIT.SRV", "init.srv"}) {
      const station s("FBB", init_name);
      s.write("HROUTE.SYS", kRoute);
      const run_result r = s.run(options_of({}, fbbconf));
      EXPECT_EQ(r.status, 0) << init_name;
      EXPECT_EQ(r.out, complete_run(kVerdicts)) << init_name;
      EXPECT_EQ(s.read("HROUTE.SYS"), kCleaned);
      EXPECT_EQ(other.snapshot(), linux_before);
    }
  }
  {
    // Even one that cannot be opened: the run stops as it always did.
    const station s;
    std::filesystem::remove(s.path("INIT.SRV"));
    std::filesystem::create_directory(s.path("INIT.SRV"));
    const run_result r = s.run(options_of({}, fbbconf));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Spiacente non riesco ad aprire " + s.path("INIT.SRV") + "\a\n");
    EXPECT_EQ(other.snapshot(), linux_before);
  }
  {
    // --config comes first of all, and a file named INIT.SRV is read by its own rules,
    // whatever its letter case and wherever it lies.
    const station s;
    s.write("HROUTE.SYS", kRoute);
    std::filesystem::rename(s.path("INIT.SRV"), s.root() + "/init.Srv");
    const run_result r = s.run(options_of({"-c", s.root() + "/init.Srv"}, fbbconf));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, complete_run(kVerdicts));
    EXPECT_EQ(other.snapshot(), linux_before);
    const run_result missing = s.run(options_of({"-c", "elsewhere/INIT.SRV"}));
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "Spiacente non riesco ad aprire elsewhere/INIT.SRV\a\n");
    EXPECT_EQ(missing.errors,
              "vaskel: " + s.fbb_dir() + "/elsewhere/INIT.SRV: No such file or directory\n");
    const station beside;
    beside.write("HROUTE.SYS", kRoute);
    const run_result linux_run = beside.run(options_of({"-c", other.conf()}));
    EXPECT_EQ(linux_run.status, 0);
    EXPECT_EQ(linux_run.out,
              complete_linux_run(kVerdicts, other.data("hroute.sys"), other.data("hroute.old"),
                                 other.data("mail/vaskel.res")));
    EXPECT_EQ(beside.read("HROUTE.SYS"), kRoute);
  }
}

TEST(LinuxStation, NoConfigurationAnywhereSaysWhereItLookedAndTheWaysOut) {
  const linux_station s;
  write_file(s.data("hroute.sys"), kRoute);
  std::filesystem::create_directory(s.at("station"));
  write_file(s.at("station/INIT.SRV"), dos(init_srv("C:\\FBB\\", "C:\\FBB\\")));
  const std::string before = s.snapshot();
  const std::string places = s.at("etc/none.conf") + ":" + s.at("also/none.conf");
  const std::string looked_at =
      "vaskel: fbb.conf: FBBCONF non e' impostata, e non c'e' fbb.conf in " +
      s.at("etc/none.conf") + ", " + s.at("also/none.conf") + "\n";
  // Started through a relative path from the station's directory, where INIT.SRV lies:
  // the program's directory is that of the path, and standard error shows it from anywhere,
  // with no "." in it.
  const run_result r = s.run(
      options_of({"/S"}, {{"VASKEL_FBBCONF_PATH", places}}, "../bin/./vaskel", s.at("station")));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Spiacente non riesco ad aprire ../bin/./INIT.SRV\a\n");
  EXPECT_EQ(r.errors,
            "vaskel: " + s.at("station") + "/../bin/INIT.SRV" +
                ": non esiste; INIT.SRV si cerca nella directory del programma, quella del nome "
                "con cui vaskel e' stato avviato\n" +
                looked_at +
                "vaskel: avvia vaskel da un link nella directory della stazione (ln -s " +
                s.at("station") +
                "/../bin/vaskel vaskel, poi ./vaskel), oppure indica INIT.SRV "
                "o fbb.conf con --config FILE\n");
  EXPECT_EQ(s.snapshot(), before);

  // Started by its bare name: the program's directory is that of the executable.
  std::filesystem::create_directory(s.at("sbin"));
  std::filesystem::copy_file(VASKEL_BINARY, s.at("sbin/vaskel"));
  const run_result bare = run_program(
      s.at("sbin/vaskel"),
      options_of({}, {{"FBBCONF", ""}, {"VASKEL_FBBCONF_PATH", places}}, "vaskel", s.at("station")),
      "", "", s.at(""));
  EXPECT_EQ(bare.status, 1);
  EXPECT_EQ(bare.out, "Spiacente non riesco ad aprire " + s.at("sbin/INIT.SRV") + "\a\n");
  std::string empty_fbbconf = looked_at;
  empty_fbbconf.replace(empty_fbbconf.find("non e' impostata"), 16, "e' vuota");
  EXPECT_EQ(bare.errors,
            "vaskel: " + s.at("sbin/INIT.SRV") +
                ": non esiste; INIT.SRV si cerca nella directory del programma, quella del file "
                "eseguibile, perche' vaskel e' stato avviato con il solo nome (dal PATH)\n" +
                empty_fbbconf +
                "vaskel: avvia vaskel da un link nella directory della stazione (ln -s " +
                s.at("sbin/vaskel") +
                " vaskel, poi ./vaskel), oppure indica INIT.SRV o fbb.conf con --config FILE\n");
}

// One station, run through INIT.SRV and through fbb.conf: only the paths on the console differ,
// a Ctrl-Z ending the data on both.
TEST(LinuxStation, OnlyThePathsDifferFromAnInitSrvStation) {
  const std::string input = kRoute + dos(numbered_record(7) + "X Q3GHI = Q3GHI.QX.QY\n#\n") +
                            "\x1A" + dos(numbered_record(8));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"/S"}, {"-q"}, {"-q", "/S"}, {"-n"}, {"-nq", "/s"}}) {
    std::string trace;
    for (const std::string& a : args) trace += a + " ";
    SCOPED_TRACE(trace);
    const station dos_station;
    dos_station.write("HROUTE.SYS", input);
    const run_result by_init = dos_station.run_with(args);

    const linux_station s;
    s.write_conf("data = ROOT/var/fbb\nimport = ROOT/var/fbb/mail.in\n");
    write_file(s.data("hroute.sys"), input);
    const run_result by_conf = s.run(options_of(args, {{"FBBCONF", s.conf()}}));

    // Quiet, the log's first lines name each run's own configuration file.
    const bool quiet = !args.empty() && (args[0] == "-q" || args[0] == "-nq");
    if (quiet) {
      EXPECT_TRUE(starts_log(by_conf.out, by_conf, s.conf()));
      EXPECT_TRUE(starts_log(by_init.out, by_init, dos_station.fbb_dir() + "/INIT.SRV"));
    }
    std::string shown = quiet ? after_log_line(by_conf.out) : by_conf.out;
    const std::string init_shown = quiet ? after_log_line(by_init.out) : by_init.out;
    for (const auto& [host, dos_path] :
         {std::pair<std::string, std::string>{s.data("hroute.sys"), "C:\\FBB\\HROUTE.SYS"},
          {s.data("hroute.old"), "C:\\FBB\\HROUTE.OLD"},
          {s.data("vaskel.res"), "C:\\FBB\\VASKEL.RES"}})
      for (size_t at; (at = shown.find(host)) != std::string::npos;)
        shown.replace(at, host.size(), dos_path);
    EXPECT_EQ(shown, init_shown);
    EXPECT_EQ(by_conf.status, by_init.status);
    EXPECT_EQ(by_conf.errors, by_init.errors);
    EXPECT_EQ(read_file(s.data("hroute.sys")), dos_station.read("HROUTE.SYS"));
    const bool dry = !args.empty() && args[0].starts_with("-n");
    EXPECT_EQ(test_support::list_dir(s.data()),
              dry ? "hroute.sys mail" : "hroute.old hroute.sys mail vaskel.res");
    if (dry) continue;
    EXPECT_EQ(read_file(s.data("hroute.old")), dos_station.read("HROUTE.OLD"));
    const std::string dos_report = dos_station.read("VASKEL.RES");
    const std::string linux_report = read_file(s.data("vaskel.res"));
    EXPECT_EQ(linux_report.size(), dos_report.size());
    EXPECT_TRUE(is_report(linux_report, count("kxkdkdx"), by_conf));
  }
}

// The bundled sample station of fbb.conf, run through --config from its own directory as
// ./scripts/try-sample --linfbb runs it.
TEST(LinuxStation, TheSampleStationRunsAsRecorded) {
  const std::string sample = std::string(VASKEL_SOURCE_DIR) + "/examples/linfbb";
  const std::string expected = std::string(VASKEL_SOURCE_DIR) + "/tests/sample/linfbb";
  const std::string original = read_file(sample + "/data/hroute.sys");
  const std::string counts = read_file(expected + "/counts");
  for (const bool sort : {false, true}) {
    SCOPED_TRACE(sort ? "/S" : "no option");
    const linux_station s;
    std::filesystem::copy(sample, s.at("copy"), std::filesystem::copy_options::recursive);
    run_options options = options_of({"--config", "fbb.conf"});
    if (sort) options.args.push_back("/S");
    options.cwd = s.at("copy");
    const run_result r = s.run(options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(read_file(s.at("copy/data/hroute.old")), original);
    EXPECT_EQ(read_file(s.at("copy/data/hroute.sys")),
              read_file(expected + (sort ? "/hroute.sys.sorted" : "/hroute.sys.cleaned")));
    const std::string report = read_file(s.at("copy/data/mail/vaskel.res"));
    EXPECT_TRUE(report.ends_with(dos(counts.substr(0, counts.size() - 1)))) << report;
    EXPECT_EQ(test_support::list_dir(s.at("copy/data")), "hroute.old hroute.sys mail");
    EXPECT_EQ(test_support::list_dir(s.at("copy/data/mail")), "mail.in vaskel.res");
    const std::string closing =
        std::string("Scrivo il record # 11      in data/hroute.sys  ok.") +
        (sort ? "\nOrdinamento record    ok\nScrivo data/hroute.sys  ok" : "") +
        "\nCreo il file di report data/mail/vaskel.res  ok.\n\nTerminato..";
    EXPECT_TRUE(r.out.starts_with(run_header(sort, "data/mail/vaskel.res")));
    EXPECT_TRUE(r.out.ends_with(closing)) << r.out;
  }
}

// Every file operation of a sorted run on an fbb.conf station made to fail in turn, in this
// process through the disk's fault seam: the lock, the backup, the new file and the sort are
// the same code as on an INIT.SRV station, so the route data stays whole whatever fails.
TEST(LinuxStation, RouteDataStaysWholeWhicheverOperationFails) {
  const linux_station s;
  s.write_conf("data = ROOT/var/fbb\nimport = ROOT/var/fbb/mail/mail.in\n");
  std::string input;
  for (long n = 0; n < 1500; ++n) input += dos(numbered_record(n % 1100));
  input += "\x1A" + dos(numbered_record(1200));  // dropped unread
  write_file(s.data("hroute.sys"), input);
  const auto run = [&](int64_t fail_at, int64_t* operations) {
    const test_support::cwd_guard here(s.data());
    const test_support::env_guard no_fbbconf("FBBCONF", nullptr);
    std::string argv0 = s.at("bin/vaskel");
    std::string config = "--config=" + s.conf();
    std::string sort = "/S";
    char* argv[] = {argv0.data(), config.data(), sort.data(), nullptr};
    platform::disk d;
    d.fail_at = fail_at;
    run_result r;
    r.status = run::run_program(3, argv, d, {&r.out, &r.errors}).exit_status;
    if (operations != nullptr) *operations = d.operations;
    return r;
  };
  const auto reset = [&] {
    for (const auto& entry : std::filesystem::directory_iterator(s.data()))
      if (entry.path().filename() != "mail") std::filesystem::remove(entry.path());
    std::filesystem::remove(s.data("mail/vaskel.res"));
    write_file(s.data("hroute.sys"), input);
  };
  int64_t operations = 0;
  const run_result clean = run(-1, &operations);
  ASSERT_EQ(clean.status, 0) << clean.out << clean.errors;
  const std::string sorted = read_file(s.data("hroute.sys"));
  ASSERT_EQ(std::count(sorted.begin(), sorted.end(), '\n'), 1100);
  ASSERT_GT(operations, 10);
  for (int64_t n = 0; n < operations; ++n) {
    SCOPED_TRACE("operation " + std::to_string(n));
    reset();
    const run_result r = run(n, nullptr);
    const std::string route = read_file(s.data("hroute.sys"));
    EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status;
    if (r.status == 0) {
      EXPECT_EQ(r.out, clean.out);
    } else {
      EXPECT_NE(r.errors, "") << r.out;
    }
    // The route file as it was, or cleaned (sorted or not): every record still there.
    if (route != input) {
      EXPECT_EQ(std::count(route.begin(), route.end(), '\n'), 1100) << r.out;
      EXPECT_EQ(route.find('\x1A'), std::string::npos);
    }
    if (test_support::file_exists(s.data("hroute.old"))) {
      EXPECT_EQ(read_file(s.data("hroute.old")), input);
    }
  }
}

}  // namespace
}  // namespace e2e
