// A DOS BBS run by an emulator on the host: its drive C: is a directory of the operator's
// home, as DOSEMU2 maps it, and the station lies in C:\FBB. The crontab lines of the
// operator's guide, run through sh as cron runs them, take that station, whatever fbb.conf
// FBBCONF names.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/station.h"

namespace e2e {
namespace {

using test_support::list_dir;
using test_support::read_file;
using test_support::snapshot;
using test_support::write_file;

// The installed program as the guide names it; the built one stands for it.
const std::string kInstalled = "/usr/local/bin/vaskel";

// The guide's commands: the station's link, made once, and the two crontab lines after
// their time fields, through that link or with -c naming INIT.SRV.
const std::string kLinkCommand = "ln -s /usr/local/bin/vaskel vaskel";
const std::string kThroughLink =
    R"(cd "$HOME/.dosemu/drive_c/FBB" && VASKEL_DRIVE_C="$HOME/.dosemu/drive_c" ./vaskel -q /S >"$HOME/vaskel.log" 2>&1 || echo "vaskel failed ($?), see $HOME/vaskel.log")";
const std::string kThroughConfig =
    R"(cd "$HOME/.dosemu/drive_c/FBB" && VASKEL_DRIVE_C="$HOME/.dosemu/drive_c" /usr/local/bin/vaskel -q -c INIT.SRV /S >"$HOME/vaskel.log" 2>&1 || echo "vaskel failed ($?), see $HOME/vaskel.log")";
// What the guide warns of: the installed program alone, with neither.
const std::string kProgramAlone =
    R"(cd "$HOME/.dosemu/drive_c/FBB" && VASKEL_DRIVE_C="$HOME/.dosemu/drive_c" /usr/local/bin/vaskel -q /S >"$HOME/vaskel.log" 2>&1 || echo "vaskel failed ($?), see $HOME/vaskel.log")";

// A route file as the DOS BBS keeps it, ending in a Ctrl-Z; cleaned and then sorted.
const std::string kRoute =
    dos("X Q3GHI = Q3GHI.QA.QB\nV Q1ABC.QA.QB\n# Q2DEF.QA.QB\nP Q1ABC = Q1ABC.QC.QD\n") + "\x1A";
const std::string kVerdicts = "kkxd";
const std::string kSorted = dos("P Q1ABC = Q1ABC.QC.QD\nX Q3GHI = Q3GHI.QA.QB\n");

// The log of a quiet sorted run after its first line, for the route file in `route_dir`
// (a DOS path, or a host path ending in "/") and the report `report`.
std::string sorted_log(const std::string& route_dir, const std::string& report) {
  const tally t = count(kVerdicts);
  std::string counts = progress(t.total, t.discarded, t.duplicates);
  counts.back() = '\n';
  const std::string route = route_dir + (route_dir.ends_with("/") ? "hroute.sys" : "HROUTE.SYS");
  const std::string backup = route_dir + (route_dir.ends_with("/") ? "hroute.old" : "HROUTE.OLD");
  return "Ordinamento record attivato\nVASKEL v 1.6 Manutenzione hroute\nFile di report: " +
         report + "\n" + counts + "Rinomino " + route + " in " + backup +
         "  ok.\nScrivo il record # 2       in " + route + "  ok.\nOrdinamento record    ok\n" +
         "Scrivo " + route + "  ok\nCreo il file di report " + report + "  ok.\nTerminato..\n";
}

// The operator's home with the emulator's drive C: and the station in it, and a decoy
// station of fbb.conf elsewhere on the machine, which FBBCONF names.
class emulator_host {
 public:
  emulator_host() {
    std::filesystem::create_directories(fbb() + "/SYSTEM");
    std::filesystem::create_directories(at("decoy/mail"));
    std::filesystem::create_directories(at("etc"));
    write_file(fbb() + "/INIT.SRV", dos(init_srv("C:\\FBB\\SYSTEM\\", "C:\\FBB\\")));
    write_file(fbb() + "/SYSTEM/HROUTE.SYS", kRoute);
    write_file(decoy_conf(),
               "data = " + at("decoy") + "\nimport = " + at("decoy/mail/mail.in") + "\n");
    write_file(at("decoy/hroute.sys"), kRoute);
  }
  std::string at(const std::string& relative) const { return root_ / relative; }
  std::string home() const { return at("home/op"); }
  std::string fbb() const { return home() + "/.dosemu/drive_c/FBB"; }
  std::string decoy_conf() const { return at("etc/fbb.conf"); }
  // The guide's link, to the built program in place of the installed one.
  void make_link() const { std::filesystem::create_symlink(VASKEL_BINARY, fbb() + "/vaskel"); }
  // Runs a crontab line's command as cron does, through sh with the user's HOME, with FBBCONF
  // set to the decoy. The run's own VASKEL_DRIVE_C is empty: only the line's counts.
  run_result run_line(std::string command) const {
    for (size_t where; (where = command.find(kInstalled)) != std::string::npos;)
      command.replace(where, kInstalled.size(), VASKEL_BINARY);
    run_options options;
    options.argv0 = "sh";
    options.args = {"-c", command};
    options.env = {{"HOME", home()}, {"PATH", "/usr/bin:/bin"}, {"FBBCONF", decoy_conf()}};
    return run_program("/bin/sh", options, "", home(), "");
  }

 private:
  test_support::scratch_dir root_;
};

TEST(EmulatorStation, TheGuidesCronLinesTakeTheEmulatorsStation) {
  const std::string guide = read_file(std::string(VASKEL_SOURCE_DIR) + "/doc/operator-guide.md");
  EXPECT_NE(guide.find("\n" + kLinkCommand + "\n"), std::string::npos);
  struct line_case {
    const char* what;
    const std::string& line;
    bool link;
  };
  const line_case cases[] = {
      {"through the station's link", kThroughLink, true},
      {"with -c naming INIT.SRV", kThroughConfig, false},
  };
  for (const line_case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(guide.find("\n30 3 * * * " + c.line + "\n"), std::string::npos)
        << "the guide no longer has the line";
    const emulator_host host;
    if (c.link) host.make_link();
    const std::string decoy = snapshot(host.at("decoy")) + read_file(host.decoy_conf());
    const run_result r = host.run_line(c.line);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.errors, "");
    const std::string log = read_file(host.home() + "/vaskel.log");
    // The log's first line names the station's INIT.SRV.
    EXPECT_TRUE(starts_log(log, r, host.fbb() + "/INIT.SRV")) << log;
    EXPECT_EQ(after_log_line(log), sorted_log("C:\\FBB\\SYSTEM\\", "C:\\FBB\\VASKEL.RES"));
    EXPECT_EQ(read_file(host.fbb() + "/SYSTEM/HROUTE.SYS"), kSorted);
    EXPECT_EQ(read_file(host.fbb() + "/SYSTEM/HROUTE.OLD"), kRoute);
    EXPECT_TRUE(is_report(read_file(host.fbb() + "/VASKEL.RES"), count(kVerdicts), r));
    EXPECT_EQ(list_dir(host.fbb()),
              c.link ? "INIT.SRV SYSTEM VASKEL.RES vaskel" : "INIT.SRV SYSTEM VASKEL.RES");
    EXPECT_EQ(list_dir(host.fbb() + "/SYSTEM"), "HROUTE.OLD HROUTE.SYS");
    EXPECT_EQ(list_dir(host.home()), ".dosemu vaskel.log");
    // The decoy station is as it was.
    EXPECT_EQ(snapshot(host.at("decoy")) + read_file(host.decoy_conf()), decoy);
  }
}

// The decoy is a live one: the installed program alone, in the same line, takes the station
// FBBCONF names and leaves the emulator's alone.
TEST(EmulatorStation, TheInstalledProgramAloneTakesTheFbbConfInstead) {
  const emulator_host host;
  const std::string station = snapshot(host.home() + "/.dosemu");
  const run_result r = host.run_line(kProgramAlone);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.errors, "");
  const std::string log = read_file(host.home() + "/vaskel.log");
  EXPECT_TRUE(starts_log(log, r, host.decoy_conf())) << log;
  EXPECT_EQ(after_log_line(log), sorted_log(host.at("decoy/"), host.at("decoy/mail/vaskel.res")));
  EXPECT_EQ(read_file(host.at("decoy/hroute.sys")), kSorted);
  EXPECT_EQ(snapshot(host.home() + "/.dosemu"), station);
}

}  // namespace
}  // namespace e2e
