// The Linux BBS's nightly maintenance script, examples/linfbb/30_vaskel, run as the BBS runs
// it: in the data directory, with CONFDIR, DATADIR, FBBDIR and MAILIN exported and fbbgetconf
// on the PATH (a stand-in, or the BBS's own where it is installed). It leaves the sysop a
// message in MAIL.IN after every run and passes vaskel's exit status on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "e2e/station.h"

namespace e2e {
namespace {

using test_support::file_exists;
using test_support::read_file;
using test_support::write_file;

const std::string kScript = std::string(VASKEL_SOURCE_DIR) + "/examples/linfbb/30_vaskel";
const std::string kRoute =
    dos("V Q3GHI.QA.QB\n#V Q1ABC.QA.QB\nV Q1ABC.QC.QD\n") + "\x1A" + dos("V Q2DEF.QA.QB\n");
const std::string kSorted = dos("V Q1ABC.QC.QD\nV Q2DEF.QA.QB\nV Q3GHI.QA.QB\n");
const std::string kEarlierMail = "SP Q9SYS@Q9BBS\nearlier message\nbody\n/EX\n";

// Lines without CR, the last one ended too, as the script copies a file into its message.
std::string as_lines(std::string text) {
  std::erase(text, '\r');
  if (!text.empty() && text.back() != '\n') text += '\n';
  return text;
}

// A BBS under a scratch root: fbb.conf in etc/, the data directory var/fbb/ with MAIL.IN in
// its mail/ directory, and bin/ with vaskel (a link to the built program) for the PATH.
class bbs {
 public:
  bbs() {
    for (const char* dir : {"etc", "bin", "var/fbb/mail"})
      std::filesystem::create_directories(root_ / dir);
    std::filesystem::create_symlink(VASKEL_BINARY, at("bin/vaskel"));
    write_file(conf(), "callsign = Q9BBS\nsysop = Q9SYS\nsysmail = Q9OPR\ndata = " + data() +
                           "\nimport = " + mail_in() + "\n");
    write_file(mail_in(), kEarlierMail);
  }
  std::string at(const std::string& relative) const { return root_ / relative; }
  std::string conf() const { return at("etc/fbb.conf"); }
  std::string data(const std::string& name = "") const { return at("var/fbb/" + name); }
  std::string mail_in() const { return data("mail/mail.in"); }

  // A stand-in fbbgetconf in bin/: the values of a few keys, for the fbb.conf FBBCONF names
  // only, with a CR and blanks after the call as a hand-edited fbb.conf may leave them.
  void stand_in_fbbgetconf(const std::string& sysmail) const {
    write_file(at("bin/fbbgetconf"),
               "#!/bin/sh\n"
               "[ \"$FBBCONF\" = '" +
                   conf() +
                   "' ] || exit 1\n"
                   "case $1 in\n"
                   "  data) echo '" +
                   data() +
                   "' ;;\n"
                   "  import) echo '" +
                   mail_in() +
                   "' ;;\n"
                   "  call) printf 'Q9BBS \\r\\n' ;;\n"
                   "  sysop) echo Q9SYS ;;\n"
                   "  sysmail) echo '" +
                   sysmail +
                   "' ;;\n"
                   "  *) echo \"Unknown keyword $1\"; exit 1 ;;\n"
                   "esac\n");
    ::chmod(at("bin/fbbgetconf").c_str(), 0755);
  }

  // Runs the script as the BBS does, with `fbbconf` (or CONFDIR alone when it is empty)
  // naming the configuration.
  run_result run_script(const std::string& path, bool through_fbbconf) const {
    run_options options;
    options.args = {kScript};
    options.argv0 = "sh";
    options.env = {{"PATH", path},
                   {"CONFDIR", at("etc")},
                   {"DATADIR", data()},
                   {"FBBDIR", at("")},
                   {"MAILIN", mail_in()}};
    if (through_fbbconf) options.env.emplace_back("FBBCONF", conf());
    return run_program("/bin/sh", options, "", data(), at(""));
  }

 private:
  test_support::scratch_dir root_;
};

// The message the script appends after a run that ended with `status`.
std::string message(const bbs& b, const std::string& to, int status) {
  std::string text = "SP " + to + "@Q9BBS\nvaskel: manutenzione di hroute.sys su Q9BBS, " +
                     "stato di uscita " + std::to_string(status) + "\n";
  if (status == 0) text += as_lines(read_file(b.data("mail/vaskel.res"))) + "\n";
  return text + as_lines(read_file(b.data("vaskel.log"))) + "/EX\n";
}

TEST(MaintenanceScript, RunsVaskelAndLeavesTheSysopAMessage) {
  struct night {
    const char* what;
    bool route_file;
    bool through_fbbconf;
    std::string sysmail;
    std::string to;
    int status;
  };
  const night nights[] = {
      {"a complete run, fbb.conf through FBBCONF", true, true, "Q9OPR", "Q9OPR", 0},
      {"a complete run, fbb.conf in CONFDIR, no sysmail", true, false, "", "Q9SYS", 0},
      {"a failing run: no route file", false, true, "Q9OPR", "Q9OPR", 1},
  };
  for (const night& n : nights) {
    SCOPED_TRACE(n.what);
    const bbs b;
    b.stand_in_fbbgetconf(n.sysmail);
    if (n.route_file) write_file(b.data("hroute.sys"), kRoute);
    write_file(b.data("vaskel.log"), "last night's log\n");
    const run_result r = b.run_script(b.at("bin") + ":/usr/bin:/bin", n.through_fbbconf);
    EXPECT_EQ(r.status, n.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.errors, "");
    const std::string log = read_file(b.data("vaskel.log"));
    EXPECT_EQ(read_file(b.mail_in()), kEarlierMail + message(b, n.to, n.status));
    if (n.status == 0) {
      EXPECT_NE(log.find("File di report: " + b.data("mail/vaskel.res") + "\n"), std::string::npos)
          << log;
      EXPECT_TRUE(log.ends_with("Terminato..\n")) << log;
      EXPECT_EQ(read_file(b.data("hroute.sys")), kSorted);
      EXPECT_EQ(read_file(b.data("hroute.old")), kRoute);
      EXPECT_EQ(test_support::list_dir(b.data()), "hroute.old hroute.sys mail vaskel.log");
    } else {
      // The log's first line (date and time, version, the fbb.conf read), then the failure.
      EXPECT_TRUE(starts_log(log, r, b.conf()));
      EXPECT_EQ(after_log_line(log), "Non riesco a leggere " + b.data("hroute.sys") + "\nvaskel: " +
                                         b.data("hroute.sys") + ": No such file or directory\n");
      EXPECT_EQ(test_support::list_dir(b.data()), "mail vaskel.log");
    }
  }
}

TEST(MaintenanceScript, WithTheBbsOwnFbbgetconf) {
  const std::string program = "/usr/sbin/fbbgetconf";
  if (!file_exists(program)) GTEST_SKIP() << "fbbgetconf (Debian package fbb) is not installed";
  const bbs b;
  write_file(b.data("hroute.sys"), kRoute);
  const run_result r = b.run_script(b.at("bin") + ":/usr/sbin:/usr/bin:/bin", true);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(read_file(b.data("hroute.sys")), kSorted);
  EXPECT_EQ(read_file(b.mail_in()), kEarlierMail + message(b, "Q9OPR", 0));
}

}  // namespace
}  // namespace e2e
