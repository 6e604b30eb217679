// Root's runs over stations that other users can write, and -u USER: a root run acts as the
// station's user, or refuses a station whose places that user (or anyone else but root) can
// change, before anything is read or changed. The attacks are made as the station's user
// would make them: links he plants, directories he may write.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "e2e/station.h"

namespace e2e {
namespace {

const std::string kRoute = dos("X Q1ABC = Q1ABC.QA.QB\n# commento\nX Q2DEF = Q2DEF.QA.QB\n");
const std::string kVerdicts = "kxk";
const std::string kCleaned = dos("X Q1ABC = Q1ABC.QA.QB\nX Q2DEF = Q2DEF.QA.QB\n");

// The station's user: an unprivileged user of the machine.
struct station_user {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
};

// Whether every directory above `path` lets other users through.
bool others_may_reach(const std::filesystem::path& path) {
  for (std::filesystem::path p = std::filesystem::absolute(path).parent_path();;
       p = p.parent_path()) {
    struct stat st;
    if (::stat(p.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
    if (p == p.root_path()) return true;
  }
}

// The user "nobody" when the tests run as root and it can reach the program; else why not.
std::optional<station_user> find_station_user(std::string& why_not) {
  if (::geteuid() != 0) {
    why_not = "the tests do not run as root";
    return std::nullopt;
  }
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) {
    why_not = "there is no user nobody";
    return std::nullopt;
  }
  if (!others_may_reach(VASKEL_BINARY)) {
    why_not = "nobody cannot reach the program";
    return std::nullopt;
  }
  return station_user{nobody->pw_name, nobody->pw_uid, nobody->pw_gid};
}

#define NEED_STATION_USER(user)                                         \
  std::string why_not_;                                                 \
  const std::optional<station_user> user = find_station_user(why_not_); \
  if (!user) GTEST_SKIP() << why_not_

// Hands everything under the station's drive to the user, as a station the user keeps.
void hand_over(const station& s, const station_user& user) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(s.root()))
    ASSERT_EQ(::lchown(entry.path().c_str(), user.uid, user.gid), 0) << entry.path();
  ASSERT_EQ(::chown(s.root().c_str(), user.uid, user.gid), 0);
  ASSERT_EQ(::chmod(s.root().c_str(), 0755), 0);
}

uid_t owner(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_uid;
}

std::string usage_hint() {
  return "Usa vaskel --help per l'uso del programma\n";
}

// Root with -u over the station of its user: the run is that user's, from the configuration
// to the report, and every file it makes is his.
TEST(UserOption, RootActsAsTheStationUser) {
  NEED_STATION_USER(user);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-u", user->name},
                                               {"--user=" + std::to_string(user->uid)},
                                               {"-nu" + user->name}}) {
    SCOPED_TRACE(args[0]);
    const station s;
    s.write("HROUTE.SYS", kRoute);
    hand_over(s, *user);
    const bool dry = args[0] == "-nu" + user->name;
    const run_result r = s.run_with(args);
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.status, 0);
    if (dry) {
      EXPECT_EQ(r.out, run_header(false) + "2\tcommento\t# commento\n" +
                           "Record validi:         2 su: 3           scartati: 1      doppi 0\n" +
                           "Prova a vuoto: nessun file e' stato modificato.\n");
      EXPECT_EQ(s.listing(), "HROUTE.SYS INIT.SRV");
      continue;
    }
    EXPECT_EQ(r.out, complete_run(kVerdicts));
    EXPECT_EQ(s.read("HROUTE.SYS"), kCleaned);
    EXPECT_EQ(s.read("HROUTE.OLD"), kRoute);
    for (const char* name : {"HROUTE.SYS", "HROUTE.OLD", "VASKEL.RES"})
      EXPECT_EQ(owner(s.path(name)), user->uid) << name;
  }
}

// As the station's user, root's run reaches only what that user reaches: a link he planted
// at HROUTE.SYS to a file only root may read is a route file that cannot be read.
TEST(UserOption, APlantedLinkLeadsTheUserOnlyWhereHeCouldGo) {
  NEED_STATION_USER(user);
  const station s;
  std::filesystem::create_directory(s.root() + "/ROOT");
  const std::string secret = s.root() + "/ROOT/secret";
  const std::string secret_bytes = dos("X Q9ROOT = Q9ROOT.QA.QB\n# di root\n");
  test_support::write_file(secret, secret_bytes);
  hand_over(s, *user);
  ASSERT_EQ(::chown(s.root().c_str(), 0, 0), 0);
  for (const std::string& path : {s.root() + "/ROOT", secret})
    ASSERT_EQ(::chown(path.c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
  std::filesystem::create_symlink(secret, s.path("HROUTE.SYS"));
  ASSERT_EQ(::lchown(s.path("HROUTE.SYS").c_str(), user->uid, user->gid), 0);

  const run_result r = s.run_with({"-u", user->name});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "\nNon riesco a leggere C:\\FBB\\HROUTE.SYS");
  EXPECT_EQ(r.errors, "vaskel: " + secret + ": " + std::strerror(EACCES) + "\n");
  EXPECT_EQ(test_support::read_file(secret), secret_bytes);
  EXPECT_EQ(s.listing(), "HROUTE.SYS INIT.SRV");
}

// -u from a user other than root must name that same user; an unknown user is a usage
// error for everyone. Either changes nothing.
TEST(UserOption, OnlyRootActsAsAnotherUser) {
  NEED_STATION_USER(user);
  struct user_case {
    std::vector<std::string> args;
    bool as_station_user;
    int status;
    std::function<std::string()> errors;
  };
  const user_case cases[] = {
      {{"-u", "root"},
       true,
       2,
       [&] {
         return "vaskel: -u root: solo root puo' lavorare come un altro utente, e vaskel gira "
                "come " +
                user->name + "\n" + usage_hint();
       }},
      {{"--user=0"},
       true,
       2,
       [&] {
         return "vaskel: -u 0: solo root puo' lavorare come un altro utente, e vaskel gira "
                "come " +
                user->name + "\n" + usage_hint();
       }},
      {{"-u", "vaskel-nessuno"},
       false,
       2,
       [] { return "vaskel: utente sconosciuto: vaskel-nessuno\n" + usage_hint(); }},
      {{"-u", "vaskel-nessuno"},
       true,
       2,
       [] { return "vaskel: utente sconosciuto: vaskel-nessuno\n" + usage_hint(); }},
      {{"/S", "-qu"},
       false,
       2,
       [] {
         return "vaskel: l'opzione -u vuole il nome (o il numero) di un utente\n" + usage_hint();
       }},
      // The user's own name, or his number: his run, as without -u.
      {{"-u", user->name}, true, 0, [] { return std::string(); }},
      {{"--user", std::to_string(user->uid)}, true, 0, [] { return std::string(); }},
  };
  for (const user_case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    const station s;
    s.write("HROUTE.SYS", kRoute);
    hand_over(s, *user);
    run_options options;
    options.args = c.args;
    if (c.as_station_user) options.user = static_cast<int>(user->uid);
    const std::string before = test_support::snapshot(s.root());
    const run_result r = s.run(options);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.errors, c.errors());
    if (c.status == 2) {
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(test_support::snapshot(s.root()), before);
    } else {
      EXPECT_EQ(r.out, complete_run(kVerdicts));
      EXPECT_EQ(s.read("HROUTE.SYS"), kCleaned);
    }
  }
}

}  // namespace
}  // namespace e2e
