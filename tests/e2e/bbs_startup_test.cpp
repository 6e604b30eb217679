// 30_vaskel under the BBS's own start-up script, /usr/sbin/fbb of Debian's package: a copy with
// its fixed paths moved into the test's scratch BBS, a stand-in daemon (its configuration
// check -i exits 2, its first run 3, the BBS's housekeeping exit, its next run 1, as after
// SIGTERM), and the package's own maintenance scripts left out. The start-up script then runs
// 30_vaskel as it runs every maintenance script, and MAIL.IN holds the message the BBS
// imports when it starts again.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/bbs.h"

namespace e2e {
namespace {

using test_support::file_exists;
using test_support::read_file;
using test_support::write_file;

const std::string kStartUp = "/usr/sbin/fbb";
const std::string kRoute =
    dos("V Q3GHI.QA.QB\n# Q1ABC.QA.QB\nV Q1ABC.QC.QD\n") + "\x1A" + dos("V Q2DEF.QA.QB\n");
const std::string kSorted = dos("V Q1ABC.QC.QD\nV Q2DEF.QA.QB\nV Q3GHI.QA.QB\n");
const std::string kEarlierMail = "SP Q9SYS\nearlier message\nbody\n/EX\n";

// The start-up script copied into the scratch BBS, its fixed paths pointed there by sed, and
// its five seconds' pause before the daemon starts dropped. Fails the test when a path line
// is not where the package keeps it.
std::string start_up_copy(const bbs& b) {
  const std::string copy = b.at("fbb");
  std::filesystem::copy_file(kStartUp, copy);
  const std::pair<const char*, std::string> fixed[] = {
      {"FBBCONF", b.conf_dir()}, {"CONFDIR", b.conf_dir()}, {"DATADIR", b.data()},
      {"FBBDIR", b.data()},      {"LIBDIR", b.lib()},       {"SBINDIR", b.sbin()},
      {"DOCDIR", b.at("doc")}};
  run_options sed;
  sed.argv0 = "sed";
  sed.args = {"-i"};
  for (const auto& [name, value] : fixed)
    sed.args.insert(sed.args.end(), {"-e", "s|^" + std::string(name) + "=/.*|" + std::string(name) +
                                               "=" + value + "|"});
  sed.args.insert(sed.args.end(), {"-e", "s|^\\(\\s*\\)sleep 5$|\\1sleep 0|", copy});
  const run_result edited = run_program("/bin/sed", sed, "", b.at(), b.at());
  EXPECT_EQ(edited.status, 0) << edited.errors;
  const std::string text = read_file(copy);
  for (const auto& [name, value] : fixed)
    EXPECT_NE(text.find("\n" + std::string(name) + "=" + value + "\n"), std::string::npos)
        << name << " is not set at the top of " << kStartUp;
  EXPECT_EQ(text.find("sleep 5"), std::string::npos);
  return copy;
}

// The stand-in daemon: counts its runs in `runs`.
void stand_in_daemon(const bbs& b) {
  b.write_program(b.sbin("xfbbd"),
                  "#!/bin/sh\n"
                  "printf '%s\\n' \"$*\" >>'" +
                      b.at("runs") +
                      "'\n"
                      "[ \"$1\" = -i ] && exit 2\n"
                      "[ \"$(wc -l <'" +
                      b.at("runs") +
                      "')\" -le 2 ] && exit 3\n"
                      "exit 1\n");
}

TEST(BbsStartUp, RunsTheScriptInItsHousekeepingAndTheMessageWaitsForTheImport) {
  if (!file_exists(kStartUp)) GTEST_SKIP() << kStartUp << " (Debian package fbb) is not installed";
  // The start-up script exports FBBCONF only when it came exported, then with the
  // configuration directory as its value; 30_vaskel then takes fbb.conf in it.
  for (const bool fbbconf_exported : {false, true}) {
    SCOPED_TRACE(fbbconf_exported ? "FBBCONF exported by the caller" : "FBBCONF not set");
    const bbs b;
    const std::string copy = start_up_copy(b);
    stand_in_daemon(b);
    write_file(b.data("hroute.sys"), kRoute);
    write_file(b.mail_in(), kEarlierMail);
    run_options options;
    options.argv0 = "timeout";
    options.args = {"-s", "KILL", "120", "/bin/bash", copy, "-f", "-l", b.at("fbb.log")};
    options.env = {{"PATH", "/usr/bin:/bin"}};
    if (fbbconf_exported) options.env.emplace_back("FBBCONF", b.at("nowhere"));
    const run_result r = run_program("/usr/bin/timeout", options, "", b.at(), b.at());
    const std::string fbb_log = read_file(b.at("fbb.log"));
    EXPECT_EQ(r.status, 0) << r.out << r.errors << fbb_log;
    EXPECT_EQ(read_file(b.at("runs")), "-i\n\n\n");
    const std::string script = b.lib() + "/script/maintenance/30_vaskel";
    EXPECT_NE(fbb_log.find("Running maintenance\n  script = " + script + "\n"), std::string::npos)
        << fbb_log;
    EXPECT_NE(fbb_log.find("Running end_session\n"), std::string::npos) << fbb_log;

    EXPECT_EQ(read_file(b.data("hroute.sys")), kSorted);
    EXPECT_EQ(read_file(b.data("hroute.old")), kRoute);
    const std::string log = read_file(b.data("vaskel.log"));
    EXPECT_TRUE(starts_log(log, r, b.conf()));
    EXPECT_TRUE(log.ends_with("Terminato..\n")) << log;
    const mail_in_reading mail = import_mail_in(read_file(b.mail_in()));
    EXPECT_FALSE(mail.ctrl_z || mail.open_at_end);
    EXPECT_EQ(mail.aborted, 0);
    EXPECT_TRUE(mail.refused.empty() && mail.stray.empty());
    ASSERT_EQ(mail.messages.size(), 2u);
    EXPECT_EQ(mail.messages[0].body, std::vector<std::string>{"body"});
    const imported_message& m = mail.messages[1];
    EXPECT_EQ(m.to, "SYSOP");
    EXPECT_EQ(m.title, "vaskel 0: hroute.sys di Q9BBS");
    std::vector<std::string> body = body_lines(read_file(b.data("mail/vaskel.res")));
    body.push_back(" ");
    for (const std::string& line : body_lines(log)) body.push_back(line);
    EXPECT_EQ(m.body, body);
    EXPECT_FALSE(file_exists(b.data("mail/mail.lck")));
  }
}

}  // namespace
}  // namespace e2e
