// Root's runs over stations that other users can write, and -u USER: a root run acts as the
// station's user, or refuses a station whose places that user (or anyone else but root) can
// change, before anything is read or changed. The attacks are made as the station's user
// would make them: links he plants, directories he may write.
#include <grp.h>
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

#include "e2e/root_refusals.h"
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
  if (!others_may_reach(reachable_program())) {
    why_not = "nobody cannot reach the program";
    return std::nullopt;
  }
  return station_user{nobody->pw_name, nobody->pw_uid, nobody->pw_gid};
}

#define NEED_STATION_USER(user)                                         \
  std::string why_not_;                                                 \
  const std::optional<station_user> user = find_station_user(why_not_); \
  if (!user) SKIP_ROOT_TEST(why_not_)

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
      // A name that would act on the terminal shows as text, on one line.
      {{"-u", "x\x1b]0;y\a\nvaskel: z"},
       false,
       2,
       [] { return "vaskel: utente sconosciuto: x\\x1b]0;y\\x07\\x0avaskel: z\n" + usage_hint(); }},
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

// A station whose route file lies in C:\FBB\SYSTEM\, with a file of root's elsewhere, in
// C:\ROOT, only root may read, which the station's user would like root to rewrite or copy.
struct layout {
  station s;
  std::string system_dir;
  std::string secret;
  std::string secret_bytes = dos("X Q9ROOT = Q9ROOT.QA.QB\n# di root\n");
  explicit layout(const std::string& report_line = "C:\\FBB\\") {
    s.write("INIT.SRV", dos(init_srv("C:\\FBB\\SYSTEM\\", report_line)));
    system_dir = s.path("SYSTEM");
    std::filesystem::create_directory(system_dir);
    std::filesystem::create_directory(s.root() + "/ROOT");
    secret = s.root() + "/ROOT/secret";
    test_support::write_file(secret, secret_bytes);
    ::chmod(secret.c_str(), 0600);
  }
  std::string route() const { return system_dir + "/HROUTE.SYS"; }
};

void give(const std::string& path, const station_user& user) {
  ASSERT_EQ(::lchown(path.c_str(), user.uid, user.gid), 0) << path;
}

std::string group_of(gid_t gid) {
  const group* g = ::getgrgid(gid);
  return g != nullptr ? g->gr_name : std::to_string(gid);
}

// Root without -u over a station that another user (or anyone) could change: the run stops
// before it reads the route file or changes anything, with the message of the step where it
// stopped and one line on standard error that names the place, who may change it and the
// way out.
TEST(RootRun, RefusesWhatAnotherUserCouldChange) {
  NEED_STATION_USER(user);
  const std::string nogroup = group_of(user->gid);
  const std::string route_message = "\nNon riesco a leggere C:\\FBB\\SYSTEM\\HROUTE.SYS";
  struct refusal {
    const char* what;
    std::function<void(layout&, run_options&)> prepare;
    std::function<std::string(const layout&)> console;
    std::function<std::string(const layout&)> errors;
  };
  const auto route_refused = [&](const layout&) { return route_message; };
  const refusal cases[] = {
      {"the user's link to root's file, in his directory",
       [&](layout& l, run_options&) {
         std::filesystem::create_symlink(l.secret, l.route());
         give(l.route(), *user);
         give(l.system_dir, *user);
       },
       route_refused, [&](const layout& l) { return by_user(l.system_dir, user->name); }},
      {"the user's relative link, in a directory he can no longer write",
       [&](layout& l, run_options&) {
         std::filesystem::create_symlink("../../ROOT/secret", l.route());
         give(l.route(), *user);
       },
       route_refused, [&](const layout& l) { return by_link(l.route(), user->name); }},
      {"root's own link leading on to the user's link",
       [&](layout& l, run_options&) {
         const std::string data = l.s.root() + "/DATI";
         std::filesystem::create_directory(data);
         std::filesystem::create_symlink(l.secret, data + "/route");
         give(data + "/route", *user);
         give(data, *user);
         std::filesystem::create_symlink("../../DATI/route", l.route());
       },
       route_refused, [&](const layout& l) { return by_user(l.s.root() + "/DATI", user->name); }},
      {"a route file's directory its group may write",
       [&](layout& l, run_options&) {
         l.s.write("SYSTEM/HROUTE.SYS", kRoute);
         ASSERT_EQ(::chown(l.system_dir.c_str(), 0, user->gid), 0);
         ::chmod(l.system_dir.c_str(), 0775);
       },
       route_refused, [&](const layout& l) { return by_group(l.system_dir, nogroup); }},
      {"a route file's directory anyone may write",
       [&](layout& l, run_options&) {
         l.s.write("SYSTEM/HROUTE.SYS", kRoute);
         ::chmod(l.system_dir.c_str(), 0777);
       },
       route_refused, [&](const layout& l) { return by_everyone(l.system_dir); }},
      {"a sticky route file's directory anyone may write, with root's entries",
       [&](layout& l, run_options&) {
         l.s.write("SYSTEM/HROUTE.SYS", kRoute);
         ::chmod(l.system_dir.c_str(), 01777);
       },
       route_refused, [&](const layout& l) { return by_everyone(l.system_dir); }},
      {"the user's route file in a sticky directory anyone may write",
       [&](layout& l, run_options&) {
         l.s.write("SYSTEM/HROUTE.SYS", kRoute);
         give(l.route(), *user);
         ::chmod(l.system_dir.c_str(), 01777);
       },
       route_refused, [&](const layout& l) { return by_user(l.route(), user->name); }},
      {"INIT.SRV of the user's",
       [&](layout& l, run_options&) {
         l.s.write("SYSTEM/HROUTE.SYS", kRoute);
         give(l.s.path("INIT.SRV"), *user);
       },
       [](const layout& l) {
         return "Spiacente non riesco ad aprire " + l.s.path("INIT.SRV") + "\a\n";
       },
       [&](const layout& l) { return by_user(l.s.path("INIT.SRV"), user->name); }},
      {"INIT.SRV its group may write",
       [&](layout& l, run_options&) {
         l.s.write("SYSTEM/HROUTE.SYS", kRoute);
         ASSERT_EQ(::chown(l.s.path("INIT.SRV").c_str(), 0, user->gid), 0);
         ::chmod(l.s.path("INIT.SRV").c_str(), 0664);
       },
       [](const layout& l) {
         return "Spiacente non riesco ad aprire " + l.s.path("INIT.SRV") + "\a\n";
       },
       [&](const layout& l) { return by_group(l.s.path("INIT.SRV"), nogroup); }},
      {"a directory of the user's above the station",
       [&](layout& l, run_options&) {
         l.s.write("SYSTEM/HROUTE.SYS", kRoute);
         give(l.s.root(), *user);
       },
       [](const layout& l) {
         return "Spiacente non riesco ad aprire " + l.s.path("INIT.SRV") + "\a\n";
       },
       [&](const layout& l) { return by_user(l.s.root(), user->name); }},
      {"the report's directory of the user's",
       [&](layout& l, run_options&) {
         l.s.write("INIT.SRV", dos(init_srv("C:\\FBB\\SYSTEM\\", "C:\\FBB\\LOG\\")));
         l.s.write("SYSTEM/HROUTE.SYS", kRoute);
         std::filesystem::create_directory(l.s.path("LOG"));
         give(l.s.path("LOG"), *user);
       },
       [](const layout&) { return std::string("\nNon riesco ad aprire C:\\FBB\\LOG\\VASKEL.RES"); },
       [&](const layout& l) { return by_user(l.s.path("LOG"), user->name); }},
      {"with /S, a current directory of the user's",
       [&](layout& l, run_options& options) {
         l.s.write("SYSTEM/HROUTE.SYS", kRoute);
         options.cwd = l.s.root() + "/LAVORO";
         std::filesystem::create_directory(options.cwd);
         give(options.cwd, *user);
         options.args = {"/S"};
       },
       [](const layout&) { return std::string("Errore: Nella scrittura del file temporaneo\n"); },
       [&](const layout& l) { return by_user(l.s.root() + "/LAVORO", user->name); }},
      {"a dry run over the user's link",
       [&](layout& l, run_options& options) {
         std::filesystem::create_symlink(l.secret, l.route());
         give(l.route(), *user);
         give(l.system_dir, *user);
         options.args = {"-n"};
       },
       route_refused, [&](const layout& l) { return by_user(l.system_dir, user->name); }},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.what);
    layout l;
    run_options options;
    c.prepare(l, options);
    const std::string before = test_support::snapshot(l.s.root());
    const run_result r = l.s.run(options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.console(l));
    EXPECT_EQ(r.errors, c.errors(l));
    EXPECT_EQ(test_support::snapshot(l.s.root()), before);
    EXPECT_EQ(test_support::read_file(l.secret), l.secret_bytes);
    EXPECT_FALSE(test_support::file_exists(l.system_dir + "/HROUTE.OLD"));
  }
}

// What only root can change stays root's to run over as before: root's links to root's
// files. The station's user over his own station, with his own links, runs as before too.
TEST(RootRun, StationsOnlyTheirRunnerCanChangeRunAsBefore) {
  NEED_STATION_USER(user);
  struct kept_case {
    const char* what;
    bool as_station_user;
    std::function<void(layout&)> prepare;
  };
  const kept_case cases[] = {
      {"root's absolute link to root's file", false,
       [](layout& l) {
         test_support::write_file(l.s.root() + "/ROOT/route", kRoute);
         std::filesystem::create_symlink(l.s.root() + "/ROOT/route", l.route());
       }},
      {"a chain of root's links, relative and absolute", false,
       [](layout& l) {
         test_support::write_file(l.s.root() + "/ROOT/route", kRoute);
         std::filesystem::create_symlink(l.s.root() + "/ROOT/route", l.s.root() + "/ROOT/link");
         std::filesystem::create_symlink("../../ROOT/link", l.route());
       }},
      {"the station user's own station with his own link", true,
       [&](layout& l) {
         test_support::write_file(l.s.root() + "/ROOT/route", kRoute);
         std::filesystem::create_symlink("../../ROOT/route", l.route());
         hand_over(l.s, *user);
       }},
  };
  for (const kept_case& c : cases) {
    SCOPED_TRACE(c.what);
    layout l;
    c.prepare(l);
    run_options options;
    if (c.as_station_user) options.user = static_cast<int>(user->uid);
    const run_result r = l.s.run(options);
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, complete_run(kVerdicts, "C:\\FBB\\SYSTEM\\"));
    const std::string route = test_support::file_exists(l.s.root() + "/ROOT/route")
                                  ? l.s.root() + "/ROOT/route"
                                  : l.route();
    EXPECT_EQ(test_support::read_file(route), kCleaned);
    EXPECT_EQ(test_support::read_file(l.system_dir + "/HROUTE.OLD"), kRoute);
    EXPECT_EQ(test_support::read_file(l.secret), l.secret_bytes);
  }
}

// A hard link at HROUTE.SYS to a file of root's, as the station's user could make where
// fs.protected_hardlinks is off (made here by root): a root run refuses the station, which
// is the user's; as the user, the file is one he cannot read, and nothing changes.
TEST(RootRun, AHardLinkToRootsFileReachesNothing) {
  NEED_STATION_USER(user);
  layout l;
  ASSERT_EQ(::link(l.secret.c_str(), l.route().c_str()), 0);
  give(l.system_dir, *user);
  ASSERT_EQ(::chmod(l.s.root().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(l.s.path("INIT.SRV").c_str(), 0644), 0);
  const std::string before = test_support::snapshot(l.s.root());
  const run_result as_root = l.s.run();
  EXPECT_EQ(as_root.status, 1);
  EXPECT_EQ(as_root.out, "\nNon riesco a leggere C:\\FBB\\SYSTEM\\HROUTE.SYS");
  EXPECT_EQ(as_root.errors, by_user(l.system_dir, user->name));
  const run_result as_user = l.s.run_with({"-u", user->name});
  EXPECT_EQ(as_user.status, 1);
  EXPECT_EQ(as_user.out, "\nNon riesco a leggere C:\\FBB\\SYSTEM\\HROUTE.SYS");
  EXPECT_EQ(as_user.errors, "vaskel: " + l.route() + ": " + std::strerror(EACCES) + "\n");
  EXPECT_EQ(test_support::snapshot(l.s.root()), before);
  EXPECT_EQ(test_support::read_file(l.secret), l.secret_bytes);
}

// A station of the Linux BBS: its fbb.conf, and its data directory, are judged alike.
TEST(RootRun, AStationOfTheLinuxBbsIsJudgedAlike) {
  NEED_STATION_USER(user);
  const station s;
  const std::string etc = s.root() + "/etc";
  const std::string data = s.root() + "/var/fbb";
  std::filesystem::create_directories(data + "/mail");
  std::filesystem::create_directory(etc);
  const std::string conf = etc + "/fbb.conf";
  test_support::write_file(conf, "data = " + data + "\nimport = " + data + "/mail/mail.in\n");
  test_support::write_file(data + "/hroute.sys", kRoute);
  for (const std::string& dir : {s.root(), s.root() + "/var", etc})
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  for (const std::string& path : {data, data + "/mail", data + "/hroute.sys"}) give(path, *user);

  const std::string before = test_support::snapshot(s.root());
  const run_result refused = s.run_with({"-c", conf, "/S"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "\nNon riesco a leggere " + data + "/hroute.sys");
  EXPECT_EQ(refused.errors, by_user(data, user->name));
  EXPECT_EQ(test_support::snapshot(s.root()), before);

  // The user's own fbb.conf is refused before it is read.
  give(conf, *user);
  const run_result config_refused = s.run_with({"-c", conf});
  EXPECT_EQ(config_refused.status, 1);
  EXPECT_EQ(config_refused.out, "Spiacente non riesco ad aprire " + conf + "\a\n");
  EXPECT_EQ(config_refused.errors, by_user(conf, user->name));
  EXPECT_EQ(test_support::snapshot(s.root()), before);

  // As the user, in his data directory, the run is his.
  run_options options;
  options.args = {"-q", "-c", conf, "-u", user->name, "/S"};
  options.cwd = data;
  const run_result ran = s.run(options);
  EXPECT_EQ(ran.errors, "");
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(test_support::read_file(data + "/hroute.sys"), kCleaned);
  for (const char* name : {"hroute.sys", "hroute.old", "mail/vaskel.res"})
    EXPECT_EQ(owner(data + "/" + name), user->uid) << name;
}

}  // namespace
}  // namespace e2e
