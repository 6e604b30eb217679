// The Linux BBS's nightly maintenance script, examples/linfbb/30_vaskel, run as the BBS's
// start-up script runs it: in the BBS's directory, with its environment and PATH. It leaves
// the sysop one message in the file the BBS imports, which the importer takes whole, and
// passes vaskel's exit status on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "e2e/bbs.h"

namespace e2e {
namespace {

using namespace std::string_literals;
using test_support::file_exists;
using test_support::read_file;
using test_support::write_file;

const std::string kRoute =
    dos("V Q3GHI.QA.QB\n# Q1ABC.QA.QB\nV Q1ABC.QC.QD\n") + "\x1A" + dos("V Q2DEF.QA.QB\n");
const std::string kSorted = dos("V Q1ABC.QC.QD\nV Q2DEF.QA.QB\nV Q3GHI.QA.QB\n");
const std::string kEarlierMail = "SP Q9SYS@Q9BBS\nearlier message\nbody\n/EX\n";

#define NEED_FBBGETCONF()                   \
  if (!file_exists("/usr/sbin/fbbgetconf")) \
  GTEST_SKIP() << "fbbgetconf (Debian package fbb) is not installed"

// The one message MAIL.IN holds after those of `before`, checked to be vaskel's; its body
// the report (when `report` is not empty), then the log.
testing::AssertionResult one_message_after(const std::string& mail_in, const std::string& before,
                                           int status, const std::string& report,
                                           const std::string& log,
                                           const std::string& call = " di Q9BBS") {
  const mail_in_reading old = import_mail_in(before);
  const mail_in_reading now = import_mail_in(mail_in);
  if (now.ctrl_z || now.open_at_end || now.aborted != old.aborted || now.refused != old.refused ||
      now.stray != old.stray)
    return testing::AssertionFailure() << "MAIL.IN not read whole: " << mail_in;
  if (now.messages.size() != old.messages.size() + 1)
    return testing::AssertionFailure() << now.messages.size() << " messages in " << mail_in;
  for (size_t i = 0; i < old.messages.size(); ++i)
    if (now.messages[i].body != old.messages[i].body || now.messages[i].to != old.messages[i].to)
      return testing::AssertionFailure() << "message " << i << " changed: " << mail_in;
  const imported_message& m = now.messages.back();
  if (m.header != "SP SYSOP") return testing::AssertionFailure() << "header " << m.header;
  if (m.title != "vaskel " + std::to_string(status) + ": hroute.sys" + call)
    return testing::AssertionFailure() << "title " << m.title;
  std::vector<std::string> body;
  if (!report.empty()) {
    body = body_lines(report);
    body.push_back(" ");
  }
  for (const std::string& line : body_lines(log)) body.push_back(line);
  if (m.body != body)
    return testing::AssertionFailure() << "body " << testing::PrintToString(m.body) << "\nwanted "
                                       << testing::PrintToString(body);
  // Whatever the importer reads, the bytes themselves keep to the message's shape.
  const std::string added = mail_in.substr(before.size());
  for (const char c : added)
    if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t')
      return testing::AssertionFailure() << "a control byte in " << added;
  return testing::AssertionSuccess();
}

TEST(MaintenanceScript, RunsVaskelAndLeavesTheSysopOneMessage) {
  NEED_FBBGETCONF();
  struct night {
    const char* what;
    bool route_file;
    std::string earlier;  // MAIL.IN before the run; "-" for none
    std::vector<std::pair<std::string, std::string>> env;
    int status;
  };
  const night nights[] = {
      {"a complete run, fbb.conf in CONFDIR", true, kEarlierMail, {}, 0},
      {"a complete run, MAIL.IN absent as after an import", true, "-", {}, 0},
      {"a complete run, MAIL.IN without its last line end", true, "SP Q9SYS\nunended\n/EX", {}, 0},
      {"a failing run: no route file", false, kEarlierMail, {}, 1},
  };
  for (const night& n : nights) {
    SCOPED_TRACE(n.what);
    const bbs b;
    if (n.route_file) write_file(b.data("hroute.sys"), kRoute);
    if (n.earlier != "-") write_file(b.mail_in(), n.earlier);
    write_file(b.data("vaskel.log"), "last night's log\n");
    write_file(b.data("mail/vaskel.res"), "last night's report\n");
    const run_result r = b.run_script(n.env);
    EXPECT_EQ(r.status, n.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.errors, "");
    const std::string log = read_file(b.data("vaskel.log"));
    const std::string earlier = n.earlier == "-" ? "" : n.earlier;
    // A line end first where the last message lacks its own.
    const std::string before = earlier.empty() || earlier.back() == '\n' ? earlier : earlier + "\n";
    const std::string mail = read_file(b.mail_in());
    EXPECT_EQ(mail.substr(0, before.size()), before);
    EXPECT_TRUE(starts_log(log, r, b.conf()));
    if (n.status == 0) {
      EXPECT_TRUE(one_message_after(mail, before, 0, read_file(b.data("mail/vaskel.res")), log));
      EXPECT_NE(log.find("File di report: " + b.data("mail/vaskel.res") + "\n"), std::string::npos)
          << log;
      EXPECT_TRUE(log.ends_with("Terminato..\n")) << log;
      EXPECT_EQ(read_file(b.data("hroute.sys")), kSorted);
      EXPECT_EQ(read_file(b.data("hroute.old")), kRoute);
      EXPECT_EQ(test_support::list_dir(b.data()),
                "binmail fbbdos hroute.old hroute.sys log mail oldmail sat vaskel.log wp");
    } else {
      // No report: only the log, which says what failed.
      EXPECT_TRUE(one_message_after(mail, before, 1, "", log));
      EXPECT_EQ(after_log_line(log), "Non riesco a leggere " + b.data("hroute.sys") + "\nvaskel: " +
                                         b.data("hroute.sys") + ": No such file or directory\n");
    }
    EXPECT_FALSE(file_exists(b.data("mail/mail.lck")));
  }
}

// A stand-in for vaskel in sbin/: records its arguments, prints `log` and exits with
// `status`; with `report`, writes it as vaskel.res beside MAIL.IN first.
void stand_in_vaskel(const bbs& b, const std::string& log, int status,
                     const std::string& report = "") {
  write_file(b.at("vaskel.log.txt"), log);
  write_file(b.at("vaskel.res.txt"), report);
  b.write_program(
      b.sbin("stand-in-vaskel"),
      "#!/bin/sh\n"
      "printf '%s\\n' \"$@\" >'" +
          b.at("vaskel.args") + "'\n" +
          (report.empty()
               ? ""
               : "cp '" + b.at("vaskel.res.txt") + "' '" + b.data("mail/vaskel.res") + "'\n") +
          "cat '" + b.at("vaskel.log.txt") + "'\nexit " + std::to_string(status) + "\n");
}

// The configuration file the script hands to vaskel and fbbgetconf, as the start-up script
// leaves FBBCONF: a file, a directory (its own value, exported when it came exported), or
// unset, then CONFDIR, then the package's place.
TEST(MaintenanceScript, TakesTheConfigurationAsTheStartUpScriptHandsItOver) {
  struct hand_over {
    const char* what;
    std::vector<std::pair<std::string, std::string>> env;  // ROOT for the scratch root
    bool without_confdir;
    std::string conf;
  };
  const hand_over cases[] = {
      {"FBBCONF names a file", {{"FBBCONF", "ROOT/other.conf"}}, false, "ROOT/other.conf"},
      {"FBBCONF names a directory",
       {{"FBBCONF", "ROOT/etc/ax25/fbb"}},
       false,
       "ROOT/etc/ax25/fbb/fbb.conf"},
      {"FBBCONF names a directory with a final /",
       {{"FBBCONF", "ROOT/etc/ax25/fbb/"}},
       false,
       "ROOT/etc/ax25/fbb/fbb.conf"},
      {"FBBCONF names nothing", {{"FBBCONF", "ROOT/none"}}, false, "ROOT/etc/ax25/fbb/fbb.conf"},
      {"no FBBCONF: CONFDIR", {}, false, "ROOT/etc/ax25/fbb/fbb.conf"},
      {"neither", {}, true, "/etc/ax25/fbb/fbb.conf"},
  };
  for (const hand_over& c : cases) {
    SCOPED_TRACE(c.what);
    const bbs b;
    const auto rooted = [&](std::string text) {
      if (text.starts_with("ROOT")) text.replace(0, 4, b.at().substr(0, b.at().size() - 1));
      return text;
    };
    write_file(b.at("other.conf"), "callsign = Q9BBS\n");
    stand_in_vaskel(b, "vaskel's log\n", 0);
    // A stand-in fbbgetconf that records the file it is given and knows the keys.
    std::filesystem::remove(b.sbin("fbbgetconf"));
    b.write_program(b.sbin("fbbgetconf"),
                    "#!/bin/sh\n[ \"$1\" = -f ] || exit 1\nprintf '%s\\n' \"$2\" >>'" +
                        b.at("fbbgetconf.args") + "'\ncase $3 in\n  data) echo '" + b.data() +
                        "' ;;\n  import) echo '" + b.mail_in() +
                        "' ;;\n  call) printf 'Q9BBS.QLAZ.QI.QEU \\r\\n' ;;\n" +
                        "  *) exit 1 ;;\nesac\n");
    std::vector<std::pair<std::string, std::string>> env = {{"VASKEL", b.sbin("stand-in-vaskel")}};
    for (const auto& [name, value] : c.env) env.emplace_back(name, rooted(value));
    if (c.without_confdir) env.emplace_back("CONFDIR", "");
    const run_result r = b.run_script(env);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, "");
    const std::string conf = rooted(c.conf);
    EXPECT_EQ(read_file(b.at("vaskel.args")), "-q\n-c\n" + conf + "\n/S\n");
    EXPECT_EQ(read_file(b.at("fbbgetconf.args")), conf + "\n" + conf + "\n" + conf + "\n");
    // The call without its hierarchy, whatever white space fbbgetconf leaves after it.
    EXPECT_TRUE(one_message_after(read_file(b.mail_in()), "", 0, "", "vaskel's log\n"));
  }
}

// Without fbbgetconf, the places the start-up script exported: DATADIR for the log, MAILIN for
// the message, whose title then has no call.
TEST(MaintenanceScript, WithoutFbbgetconfTakesTheStartUpScriptsPlaces) {
  const bbs b;
  std::filesystem::remove(b.sbin("fbbgetconf"));
  stand_in_vaskel(b, "vaskel's log\n", 0);
  std::filesystem::create_directories(b.at("spool"));
  const run_result r = b.run_script({{"VASKEL", b.sbin("stand-in-vaskel")},
                                     {"MAILIN", b.at("spool/mail.in")},
                                     {"DATADIR", b.at("spool")}},
                                    b.lib() + "/tool:" + b.sbin() + ":/bin:/usr/bin");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(read_file(b.at("spool/vaskel.log")), "vaskel's log\n");
  EXPECT_TRUE(one_message_after(read_file(b.at("spool/mail.in")), "", 0, "", "vaskel's log\n", ""));
  EXPECT_FALSE(file_exists(b.mail_in()));
}

// An fbb.conf whose import is empty: the BBS imports nothing, so no message is left anywhere,
// and the log says so.
TEST(MaintenanceScript, AnEmptyImportGetsNoMessage) {
  NEED_FBBGETCONF();
  const bbs b;
  b.write_conf("data = ROOT/var/ax25/fbb\nimport =\n");
  stand_in_vaskel(b, "vaskel's log\n", 0);
  const run_result r = b.run_script({{"VASKEL", b.sbin("stand-in-vaskel")}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(read_file(b.data("vaskel.log")),
            "30_vaskel: " + b.conf() +
                ": import e' vuota, la BBS non importa niente: messaggio non consegnato\n"
                "vaskel's log\n");
  EXPECT_EQ(test_support::list_dir(b.data("mail")),
            "mail0 mail1 mail2 mail3 mail4 mail5 mail6 mail7 mail8 mail9");
}

// Nothing the report or the log holds can end, abort or start a message, or cut its title:
// every body line begins with a blank, holds no control byte but tab, and is folded at 78
// bytes, so not even the continuation of a long line begins with "/EX".
TEST(MaintenanceScript, NothingInTheReportOrLogEndsTheMessage) {
  NEED_FBBGETCONF();
  const std::string hostile = "/EX\n/AB\r\nSP Q1ABC\n#\nS P\r/ex\n\x1A" + std::string(77, 'x') +
                              "/EX and on\n" + std::string(78, 'y') + "\n" + std::string(79, 'z') +
                              "\n\ttab\a bell\x1B[2J\0nul\n"s + std::string(300, 'w') +
                              "\nno line end";
  struct night {
    const char* what;
    int status;
    std::string report;  // written by the stand-in, and named in its log
  };
  const night nights[] = {
      {"hostile log, status 0, with a report", 0, hostile},
      {"hostile log, status 1: no report", 1, hostile},
  };
  for (const night& n : nights) {
    SCOPED_TRACE(n.what);
    const bbs b;
    write_file(b.mail_in(), kEarlierMail);
    const std::string log =
        hostile + "\nCreo il file di report " + b.data("mail/vaskel.res") + "  ok.\nTerminato..\n";
    stand_in_vaskel(b, log, n.status, n.report);
    const run_result r = b.run_script({{"VASKEL", b.sbin("stand-in-vaskel")}});
    EXPECT_EQ(r.status, n.status);
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(read_file(b.data("vaskel.log")), log);
    EXPECT_TRUE(one_message_after(read_file(b.mail_in()), kEarlierMail, n.status,
                                  n.status == 0 ? n.report : "", log));
  }
}

// The report goes into the message only when vaskel ended with 0 and its log says this run
// wrote it: last night's report is never sent again.
TEST(MaintenanceScript, OnlyTheReportThisRunWrote) {
  NEED_FBBGETCONF();
  const bbs b;
  write_file(b.data("mail/vaskel.res"), "last night's report\n");
  stand_in_vaskel(b, "File di report: " + b.data("mail/vaskel.res") + "\n", 0);
  const run_result r = b.run_script({{"VASKEL", b.sbin("stand-in-vaskel")}});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(one_message_after(read_file(b.mail_in()), "", 0, "",
                                "File di report: " + b.data("mail/vaskel.res") + "\n"));
}

// The importer's lock, mail.lck beside mail.in: made exclusively and removed after; one held
// is waited for, one whose status changed more than an hour ago is stale and taken, one held
// for 30 s leaves the message undelivered and the holder's lock as it was. `sleep` and `date`
// stand-ins on the PATH make the 30 s pass at once and the hour go by.
TEST(MaintenanceScript, DeliversUnderTheImportersLock) {
  NEED_FBBGETCONF();
  struct lock_case {
    const char* what;
    bool stand_in_sleep;
    bool stand_in_date;    // two hours later than the clock
    int release_after_ms;  // the holder removes the lock then; -1 never
    bool delivered;
    std::string log_line;
  };
  const lock_case cases[] = {
      {"a lock released while the script waits", false, false, 1500, true, ""},
      {"a lock older than an hour", true, true, -1, true,
       "30_vaskel: LOCK: vecchio di piu' di un'ora, lo tolgo come fa la BBS\n"},
      {"a lock held throughout", true, false, -1, false,
       "30_vaskel: LOCK: occupato da 30 s: messaggio non consegnato\n"},
  };
  for (const lock_case& c : cases) {
    SCOPED_TRACE(c.what);
    const bbs b;
    write_file(b.mail_in(), kEarlierMail);
    const std::string lock = b.data("mail/mail.lck");
    write_file(lock, "");
    stand_in_vaskel(b, "vaskel's log\n", 0);
    std::string path = b.bbs_path();
    if (c.stand_in_sleep || c.stand_in_date) {
      std::filesystem::create_directories(b.at("clock"));
      if (c.stand_in_sleep) b.write_program(b.at("clock/sleep"), "#!/bin/sh\nexit 0\n");
      if (c.stand_in_date)
        b.write_program(b.at("clock/date"), "#!/bin/sh\necho $(( $(/bin/date +%s) + 7200 ))\n");
      path = b.at("clock") + ":" + path;
    }
    std::thread holder;
    if (c.release_after_ms >= 0)
      holder = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(c.release_after_ms));
        std::filesystem::remove(lock);
      });
    const run_result r = b.run_script({{"VASKEL", b.sbin("stand-in-vaskel")}}, path);
    if (holder.joinable()) holder.join();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, "");
    std::string line = c.log_line;
    if (const size_t at = line.find("LOCK"); at != std::string::npos) line.replace(at, 4, lock);
    const std::string log = read_file(b.data("vaskel.log"));
    EXPECT_EQ(log, "vaskel's log\n" + line);
    if (c.delivered) {
      // The message was made before the lock was taken: it holds vaskel's log alone.
      EXPECT_TRUE(one_message_after(read_file(b.mail_in()), kEarlierMail, 0, "", "vaskel's log\n"));
      EXPECT_FALSE(file_exists(lock));
    } else {
      EXPECT_EQ(read_file(b.mail_in()), kEarlierMail);
      EXPECT_TRUE(file_exists(lock));
    }
  }
}

}  // namespace
}  // namespace e2e
