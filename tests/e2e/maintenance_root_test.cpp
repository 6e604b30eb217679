// 30_vaskel run by root, as the package's init script starts the BBS, over a station its
// unprivileged user keeps: that user plants links, FIFOs and hard links at the names the
// script works with, and none of them makes root read, write, append to or mail a file of
// its own, or keeps the script from ending, with vaskel's status, at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "e2e/bbs.h"

namespace e2e {
namespace {

using test_support::file_exists;
using test_support::read_file;
using test_support::write_file;

const std::string kRoute = dos("V Q3GHI.QA.QB\n# Q1ABC.QA.QB\nV Q1ABC.QC.QD\nV Q1ABC.QE.QF\n");
const std::string kCleaned = dos("V Q3GHI.QA.QB\nV Q1ABC.QE.QF\n");
const std::string kSorted = dos("V Q1ABC.QE.QF\nV Q3GHI.QA.QB\n");
const std::string kEarlierMail = "SP Q9SYS\nearlier message\nbody\n/EX\n";

#define NEED_USER(user, name)                                                       \
  std::string why_not_##user;                                                       \
  const std::optional<machine_user> user = unprivileged_user(name, why_not_##user); \
  if (!user) GTEST_SKIP() << why_not_##user;                                        \
  if (!file_exists("/usr/sbin/fbbgetconf"))                                         \
  GTEST_SKIP() << "fbbgetconf (Debian package fbb) is not installed"

// Hands `dir` and everything in it to the user.
void hand_over(const std::string& dir, const machine_user& user) {
  ASSERT_EQ(::lchown(dir.c_str(), user.uid, user.gid), 0) << dir;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    ASSERT_EQ(::lchown(entry.path().c_str(), user.uid, user.gid), 0) << entry.path();
}

// Something the station's user leaves at `path`, owned by that user.
void plant_link(const std::string& target, const std::string& path, const machine_user& user) {
  std::filesystem::remove(path);
  std::filesystem::create_symlink(target, path);
  ASSERT_EQ(::lchown(path.c_str(), user.uid, user.gid), 0);
}

void plant_fifo(const std::string& path, const machine_user& user) {
  std::filesystem::remove(path);
  ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
  ASSERT_EQ(::lchown(path.c_str(), user.uid, user.gid), 0);
}

// A stand-in for vaskel that ends well and says it wrote the report, leaving whatever stands
// at vaskel.res as it is: what the script does with a report it did not make.
void stand_in_vaskel(const bbs& b) {
  b.write_program(b.sbin("stand-in-vaskel"),
                  "#!/bin/sh\nprintf 'Creo il file di report %s  ok.\\nTerminato..\\n' '" +
                      b.data("mail/vaskel.res") + "'\n");
}

struct plant_case {
  const char* what;
  std::function<void(const bbs&, const machine_user&)> plant;
  bool stand_in;         // vaskel a stand-in
  bool delivered;        // the message reaches MAIL.IN
  std::string log_line;  // a line of the script's in the log; DATA for the data directory
};

TEST(MaintenanceRoot, TheStationsUserCannotTurnTheScriptAgainstRoot) {
  NEED_USER(user, "nobody");
  const plant_case cases[] = {
      {"vaskel.log, a link to root's file: replaced, never followed",
       [](const bbs& b, const machine_user& u) { plant_link(b.secret(), b.data("vaskel.log"), u); },
       false, true, ""},
      {"vaskel.log, a FIFO: replaced, never opened",
       [](const bbs& b, const machine_user& u) { plant_fifo(b.data("vaskel.log"), u); }, false,
       true, ""},
      {"mail.in, a link to root's file: nothing appended",
       [](const bbs& b, const machine_user& u) { plant_link(b.secret(), b.mail_in(), u); }, false,
       false,
       "30_vaskel: DATA/mail/mail.in: non e' un file regolare con un solo nome: messaggio non "
       "consegnato\n"},
      {"mail.in, a FIFO: never opened",
       [](const bbs& b, const machine_user& u) { plant_fifo(b.mail_in(), u); }, false, false,
       "30_vaskel: DATA/mail/mail.in: non e' un file regolare con un solo nome: messaggio non "
       "consegnato\n"},
      {"mail.in, a second name of root's file: nothing appended",
       [](const bbs& b, const machine_user&) {
         std::filesystem::remove(b.mail_in());
         std::filesystem::create_hard_link(b.secret(), b.mail_in());
       },
       false, false,
       "30_vaskel: DATA/mail/mail.in: non e' un file regolare con un solo nome: messaggio non "
       "consegnato\n"},
      {"mail.lck, a link to root's file: a lock held, never followed",
       [](const bbs& b, const machine_user& u) {
         plant_link(b.secret(), b.data("mail/mail.lck"), u);
         // The 30 s of waiting pass at once.
         b.write_program(b.sbin("sleep"), "#!/bin/sh\nexit 0\n");
       },
       false, false, "30_vaskel: DATA/mail/mail.lck: occupato da 30 s: messaggio non consegnato\n"},
      {"vaskel.res, a link to root's file: never read",
       [](const bbs& b, const machine_user& u) {
         plant_link(b.secret(), b.data("mail/vaskel.res"), u);
       },
       true, true,
       "30_vaskel: DATA/mail/vaskel.res: non e' un file regolare con un solo nome: non lo "
       "leggo\n"},
      {"vaskel.res, a FIFO: never opened",
       [](const bbs& b, const machine_user& u) { plant_fifo(b.data("mail/vaskel.res"), u); }, true,
       true,
       "30_vaskel: DATA/mail/vaskel.res: non e' un file regolare con un solo nome: non lo "
       "leggo\n"},
      {"vaskel.res, a second name of root's file: never read",
       [](const bbs& b, const machine_user&) {
         std::filesystem::create_hard_link(b.secret(), b.data("mail/vaskel.res"));
       },
       true, true,
       "30_vaskel: DATA/mail/vaskel.res: non e' un file regolare con un solo nome: non lo "
       "leggo\n"},
  };
  for (const plant_case& c : cases) {
    SCOPED_TRACE(c.what);
    const bbs b;
    write_file(b.data("hroute.sys"), kRoute);
    write_file(b.mail_in(), kEarlierMail);
    hand_over(b.data(), *user);
    c.plant(b, *user);
    if (c.stand_in) stand_in_vaskel(b);
    const std::string secret = b.secret_state();
    const run_result r = b.run_script(
        c.stand_in ? std::vector<std::pair<std::string, std::string>>{{"VASKEL",
                                                                       b.sbin("stand-in-vaskel")}}
                   : std::vector<std::pair<std::string, std::string>>{});
    // Ended by itself, with vaskel's status.
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(b.secret_state(), secret);
    EXPECT_EQ(test_support::list_dir(b.at("private")), "secret");
    if (!c.stand_in) {
      // vaskel ran as the station's user.
      EXPECT_EQ(read_file(b.data("hroute.sys")), kSorted);
      struct stat st {};
      ASSERT_EQ(::lstat(b.data("hroute.sys").c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, user->uid);
    }
    std::string line = c.log_line;
    if (const size_t at = line.find("DATA/"); at != std::string::npos)
      line.replace(at, 5, b.data());
    // The log is a file of its own, and holds the script's line.
    struct stat log_st {};
    if (::lstat(b.data("vaskel.log").c_str(), &log_st) != 0 || !S_ISREG(log_st.st_mode)) {
      // Not read: a FIFO left there would block the test.
      ADD_FAILURE() << "vaskel.log is not a regular file";
      continue;
    }
    EXPECT_EQ(log_st.st_nlink, 1u);
    const std::string log = read_file(b.data("vaskel.log"));
    EXPECT_TRUE(log.ends_with(line)) << log;
    if (c.delivered) {
      const mail_in_reading mail = import_mail_in(read_file(b.mail_in()));
      ASSERT_EQ(mail.messages.size(), 2u);
      EXPECT_EQ(mail.messages[1].title, "vaskel 0: hroute.sys di Q9BBS");
      EXPECT_EQ(read_file(b.mail_in()).find("root's own"), std::string::npos);
    }
    EXPECT_EQ(test_support::list_dir(b.data()).find(".vaskel"), std::string::npos);
  }
}

// Where the data directory and MAIL.IN's directory belong to two different users, vaskel is
// not run at all; each directory still gets what is its own, made as its user: the log, and
// the message that says why.
TEST(MaintenanceRoot, TwoUsersAreRefused) {
  NEED_USER(data_user, "nobody");
  std::string why_not;
  const std::optional<machine_user> mail_user = unprivileged_user("daemon", why_not);
  if (!mail_user) GTEST_SKIP() << why_not;
  const bbs b;
  std::filesystem::create_directories(b.at("spool"));
  b.write_conf("data = ROOT/var/ax25/fbb\nimport = ROOT/spool/mail.in\n");
  write_file(b.data("hroute.sys"), kRoute);
  hand_over(b.data(), *data_user);
  hand_over(b.at("spool"), *mail_user);
  const run_result r = b.run_script();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(read_file(b.data("hroute.sys")), kRoute);
  EXPECT_FALSE(file_exists(b.data("hroute.old")));
  const std::string log = read_file(b.data("vaskel.log"));
  EXPECT_EQ(log,
            "30_vaskel: vaskel non avviato: servirebbero due utenti (id di fbb.conf: 0, dei "
            "dati: " +
                std::to_string(data_user->uid) + ", di import: " + std::to_string(mail_user->uid) +
                ")\n");
  const mail_in_reading mail = import_mail_in(read_file(b.at("spool/mail.in")));
  ASSERT_EQ(mail.messages.size(), 1u);
  EXPECT_EQ(mail.messages[0].title, "vaskel 1: hroute.sys di Q9BBS");
  EXPECT_EQ(mail.messages[0].body, body_lines(log));
  struct stat st {};
  ASSERT_EQ(::lstat(b.data("vaskel.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, data_user->uid);
  ASSERT_EQ(::lstat(b.at("spool/mail.in").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, mail_user->uid);
}

// A station whose data directory everyone may write in: no one user to act as, so vaskel is
// not run and the script writes nothing there; standard error says why.
TEST(MaintenanceRoot, ADirectoryEveryoneMayWriteIsRefused) {
  NEED_USER(user, "nobody");
  const bbs b;
  write_file(b.data("hroute.sys"), kRoute);
  write_file(b.mail_in(), kEarlierMail);
  ::chmod(b.data().c_str(), 0777);
  const std::string before = test_support::snapshot(b.data());
  const run_result r = b.run_script();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.errors, "30_vaskel: " + b.at("var/ax25/fbb") +
                          ": piu' di un utente puo' cambiarla: vaskel.log non scritto\n");
  EXPECT_EQ(test_support::snapshot(b.data()), before);
}

}  // namespace
}  // namespace e2e
