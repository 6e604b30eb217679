// Root's runs over stations as their hostile user sees them: places that only look like
// root's alone, because an ACL lets him write them or because a name he may make is missing
// from a sticky directory anyone may write. A root run refuses those as it refuses a
// directory of his; and a name he makes or swaps there once the run has judged the station
// never leads root to a file of root's.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/promise.h"
#include "e2e/root_refusals.h"
#include "e2e/station.h"
#include "platform/disk.h"

namespace e2e {
namespace {

const std::string kRoute = dos("X Q1ABC = Q1ABC.QA.QB\n# commento\nX Q2DEF = Q2DEF.QA.QB\n");

// The station's user: "nobody" when the machine has him, else a number no one has.
struct station_user {
  uid_t uid = 65534;
  gid_t gid = 65534;
  std::string name = "65534";
};

station_user the_station_user() {
  station_user user;
  if (const passwd* nobody = ::getpwnam("nobody"); nobody != nullptr)
    user = {nobody->pw_uid, nobody->pw_gid, nobody->pw_name};
  return user;
}

std::string group_name(gid_t gid) {
  const group* g = ::getgrgid(gid);
  return g != nullptr ? g->gr_name : std::to_string(gid);
}

// Gives `path` an access ACL, as `setfacl -m u:ID:rwx` (or `g:ID:rwx` with `group`) would
// make it: owner, group and others keep the mode's bits, the mask lets write, and the named
// user or group gets `perm`. Fails where the file system keeps no ACL.
bool give_acl(const std::string& path, uint32_t id, bool group, uint16_t perm) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return false;
  const auto bits = [&](int shift) { return static_cast<uint16_t>((st.st_mode >> shift) & 7); };
  struct entry {
    uint16_t tag, perm;
    uint32_t id;
  };
  const uint32_t none = 0xFFFFFFFF;
  // The kernel takes the entries in the order of their tags.
  const entry named{static_cast<uint16_t>(group ? 0x08 : 0x02), perm, id};
  const entry owner{0x01, bits(6), none};
  const entry own_group{0x04, bits(3), none};
  const entry entries[] = {owner,
                           group ? own_group : named,
                           group ? named : own_group,
                           {0x10, 7, none},
                           {0x20, bits(0), none}};
  std::string acl(4, '\0');
  const uint32_t version = 2;
  std::memcpy(acl.data(), &version, sizeof version);
  for (const entry& e : entries) {
    char bytes[8];
    std::memcpy(bytes, &e.tag, 2);
    std::memcpy(bytes + 2, &e.perm, 2);
    std::memcpy(bytes + 4, &e.id, 4);
    acl.append(bytes, sizeof bytes);
  }
  return ::lsetxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
}

// A station whose route file lies in C:\FBB\SYSTEM\ and whose report goes to C:\FBB\LOG\,
// with a file of root's elsewhere, in C:\ROOT, only root may read, and a sticky directory
// anyone may write, C:\TMP, as /tmp is.
struct layout {
  station s;
  std::string system_dir = s.path("SYSTEM");
  std::string secret = s.root() + "/ROOT/secret";
  std::string shared = s.root() + "/TMP";
  std::string secret_bytes = dos("X Q9ROOT = Q9ROOT.QA.QB\n# di root\n");
  layout() {
    s.write("INIT.SRV", dos(init_srv("C:\\FBB\\SYSTEM\\", "C:\\FBB\\LOG\\")));
    for (const std::string& dir : {system_dir, s.path("LOG"), s.root() + "/ROOT", shared})
      std::filesystem::create_directory(dir);
    ::chmod(shared.c_str(), 01777);
    test_support::write_file(secret, secret_bytes);
    ::chmod(secret.c_str(), 0600);
    s.write("SYSTEM/HROUTE.SYS", kRoute);
  }
  std::string route() const { return system_dir + "/HROUTE.SYS"; }
};

#define NEED_ROOT()                                                       \
  if (::geteuid() != 0)                                                   \
  GTEST_SKIP() << "only root runs are judged, and only root gives files " \
                  "away"

#define NEED_ACL(made) \
  if (!(made))         \
  SKIP_ROOT_TEST(std::string("the file system of the tests keeps no ACL: ") + std::strerror(errno))

// What an ACL lets another user or group write is his as if he owned it: root refuses the
// station's directory or INIT.SRV, as for a group of his. An ACL that lets no one else
// write changes nothing.
TEST(HostileStation, AnAclLettingAnotherUserWriteIsRefused) {
  NEED_ROOT();
  const station_user user = the_station_user();
  const std::string route_message = "\nNon riesco a leggere C:\\FBB\\SYSTEM\\HROUTE.SYS";
  struct acl_case {
    const char* what;
    std::function<std::string(const layout&)> place;
    bool group;
    uint16_t perm;
    std::function<std::string(const layout&)> console;  // empty: the run completes
    std::function<std::string(const layout&)> errors;
  };
  const acl_case cases[] = {
      {"the route file's directory, for the user", [](const layout& l) { return l.system_dir; },
       false, 7, [&](const layout&) { return route_message; },
       [&](const layout& l) { return by_acl_user(l.system_dir, user.name); }},
      {"the route file's directory, for his group", [](const layout& l) { return l.system_dir; },
       true, 7, [&](const layout&) { return route_message; },
       [&](const layout& l) { return by_group(l.system_dir, group_name(user.gid)); }},
      {"a directory above the station", [](const layout& l) { return l.s.root(); }, false, 7,
       [](const layout& l) {
         return "Spiacente non riesco ad aprire " + l.s.path("INIT.SRV") + "\a\n";
       },
       [&](const layout& l) { return by_acl_user(l.s.root(), user.name); }},
      {"INIT.SRV", [](const layout& l) { return l.s.path("INIT.SRV"); }, false, 6,
       [](const layout& l) {
         return "Spiacente non riesco ad aprire " + l.s.path("INIT.SRV") + "\a\n";
       },
       [&](const layout& l) { return by_acl_user(l.s.path("INIT.SRV"), user.name); }},
      {"the report's directory", [](const layout& l) { return l.s.path("LOG"); }, false, 7,
       [](const layout&) { return std::string("\nNon riesco ad aprire C:\\FBB\\LOG\\VASKEL.RES"); },
       [&](const layout& l) { return by_acl_user(l.s.path("LOG"), user.name); }},
      {"the route file's directory, for the user to read only",
       [](const layout& l) { return l.system_dir; }, false, 5, nullptr,
       [](const layout&) { return std::string(); }},
  };
  for (const acl_case& c : cases) {
    SCOPED_TRACE(c.what);
    const layout l;
    NEED_ACL(give_acl(c.place(l), c.group ? user.gid : user.uid, c.group, c.perm));
    const std::string before = test_support::snapshot(l.s.root());
    const run_result r = l.s.run();
    EXPECT_EQ(r.errors, c.errors(l));
    if (!c.console) {
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(l.s.read("SYSTEM/HROUTE.OLD"), kRoute);
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.console(l));
    EXPECT_EQ(test_support::snapshot(l.s.root()), before) << "nothing changed";
  }
}

// A name missing from a sticky directory anyone may write is anyone's to make, a link to
// anywhere: root's link leading into such a directory to a name not there, for the route
// file, the report's directory or the configuration, is refused before anything changes.
TEST(HostileStation, ANameMissingFromASharedDirectoryIsRefused) {
  NEED_ROOT();
  struct missing_case {
    const char* what;
    std::function<void(layout&, run_options&)> prepare;
    std::function<std::string(const layout&)> console;
  };
  const missing_case cases[] = {
      {"the route file's directory",
       [](layout& l, run_options&) {
         std::filesystem::remove(l.route());
         std::filesystem::create_symlink(l.shared + "/DATI/HROUTE.SYS", l.route());
       },
       [](const layout&) {
         return std::string("\nNon riesco a leggere C:\\FBB\\SYSTEM\\HROUTE.SYS");
       }},
      {"the route file itself",
       [](layout& l, run_options&) {
         std::filesystem::remove(l.route());
         std::filesystem::create_symlink("../../TMP/hroute.sys", l.route());
       },
       [](const layout&) {
         return std::string("\nNon riesco a leggere C:\\FBB\\SYSTEM\\HROUTE.SYS");
       }},
      {"the report's directory",
       [](layout& l, run_options&) {
         std::filesystem::remove(l.s.path("LOG"));
         std::filesystem::create_symlink(l.shared + "/log", l.s.path("LOG"));
       },
       [](const layout&) {
         return std::string("\nNon riesco ad aprire C:\\FBB\\LOG\\VASKEL.RES");
       }},
      {"the configuration named with -c",
       [](layout& l, run_options& options) {
         options.args = {"-c", l.shared + "/fbb.conf"};
       },
       [](const layout& l) {
         return "Spiacente non riesco ad aprire " + l.shared + "/fbb.conf\a\n";
       }},
  };
  for (const missing_case& c : cases) {
    SCOPED_TRACE(c.what);
    layout l;
    run_options options;
    c.prepare(l, options);
    const std::string before = test_support::snapshot(l.s.root());
    const run_result r = l.s.run(options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.console(l));
    EXPECT_EQ(r.errors, by_everyone(l.shared));
    EXPECT_EQ(test_support::snapshot(l.s.root()), before) << "nothing changed";
  }
}

// Where the run makes names (the route file's directory, where HROUTE.OLD goes too, the
// directory of the file a link at HROUTE.SYS names, the report's directory and with /S the
// current directory) a sticky directory anyone may write is anyone's: the user could make a
// directory at HROUTE.OLD or his own file at VASKEL.RES first. Such a directory is refused
// there, before anything changes; a path that only passes through it still runs.
TEST(HostileStation, ASharedDirectoryIsRefusedWhereTheRunMakesNames) {
  NEED_ROOT();
  struct sticky_case {
    const char* what;
    std::function<void(layout&, run_options&)> prepare;
    std::function<std::string(const layout&)> console;  // empty: the run completes
    std::function<std::string(const layout&)> place;
  };
  const auto route_refused = [](const layout&) {
    return std::string("\nNon riesco a leggere C:\\FBB\\SYSTEM\\HROUTE.SYS");
  };
  const sticky_case cases[] = {
      {"the route file's directory",
       [](layout& l, run_options&) { ::chmod(l.system_dir.c_str(), 01777); }, route_refused,
       [](const layout& l) { return l.system_dir; }},
      {"the directory of the file a link at HROUTE.SYS names",
       [](layout& l, run_options&) {
         std::filesystem::rename(l.route(), l.shared + "/hroute.sys");
         std::filesystem::create_symlink("../../TMP/hroute.sys", l.route());
       },
       route_refused, [](const layout& l) { return l.shared; }},
      {"the report's directory",
       [](layout& l, run_options&) { ::chmod(l.s.path("LOG").c_str(), 01777); },
       [](const layout&) { return std::string("\nNon riesco ad aprire C:\\FBB\\LOG\\VASKEL.RES"); },
       [](const layout& l) { return l.s.path("LOG"); }},
      {"with /S, the current directory",
       [](layout& l, run_options& options) {
         options.cwd = l.shared;
         options.args = {"/S"};
       },
       [](const layout&) { return std::string("Errore: Nella scrittura del file temporaneo\n"); },
       [](const layout& l) { return l.shared; }},
      {"a link at HROUTE.SYS through it to a directory of root's",
       [](layout& l, run_options&) {
         std::filesystem::create_directory(l.shared + "/DATI");
         std::filesystem::rename(l.route(), l.shared + "/DATI/hroute.sys");
         std::filesystem::create_symlink("../../TMP/DATI/hroute.sys", l.route());
       },
       nullptr, nullptr},
  };
  for (const sticky_case& c : cases) {
    SCOPED_TRACE(c.what);
    layout l;
    run_options options;
    c.prepare(l, options);
    const std::string before = test_support::snapshot(l.s.root());
    const run_result r = l.s.run(options);
    if (!c.console) {
      EXPECT_EQ(r.errors, "");
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, complete_run("kxk", "C:\\FBB\\SYSTEM\\", "C:\\FBB\\LOG\\VASKEL.RES"));
      EXPECT_EQ(test_support::read_file(l.shared + "/DATI/hroute.sys"),
                dos("X Q1ABC = Q1ABC.QA.QB\nX Q2DEF = Q2DEF.QA.QB\n"));
      EXPECT_EQ(l.s.read("SYSTEM/HROUTE.OLD"), kRoute);
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.console(l));
    EXPECT_EQ(r.errors, by_everyone(c.place(l)));
    EXPECT_EQ(test_support::snapshot(l.s.root()), before) << "nothing changed";
  }
}

// What the walk cannot look at, root does not take for its own: a chain of more links at
// HROUTE.SYS than the kernel follows, a file where the way to the report's directory or to
// the configuration needs a directory. The run refuses it before anything changes, naming
// the place and why.
TEST(HostileStation, WhatTheWalkCannotJudgeIsRefused) {
  NEED_ROOT();
  struct unjudged_case {
    const char* what;
    std::function<void(layout&, run_options&)> prepare;
    std::function<std::string(const layout&)> console;
    std::function<std::string(const layout&)> errors;
  };
  const unjudged_case cases[] = {
      {"a chain of 41 links at HROUTE.SYS",
       [](layout& l, run_options&) {
         const std::string dir = l.s.root() + "/ROOT";
         std::filesystem::rename(l.route(), dir + "/route");
         std::filesystem::create_symlink("route", dir + "/l40");
         for (int i = 39; i >= 1; --i)
           std::filesystem::create_symlink("l" + std::to_string(i + 1),
                                           dir + "/l" + std::to_string(i));
         std::filesystem::create_symlink("../../ROOT/l1", l.route());
       },
       [](const layout&) {
         return std::string("\nNon riesco a leggere C:\\FBB\\SYSTEM\\HROUTE.SYS");
       },
       [](const layout& l) { return not_judged(l.s.root() + "/ROOT/l40", ELOOP); }},
      {"a file on the way to the report's directory",
       [](layout& l, run_options&) {
         l.s.write("INIT.SRV",
                   dos(init_srv("C:\\FBB\\SYSTEM\\", "C:\\FBB\\SYSTEM\\HROUTE.SYS\\LOG\\")));
       },
       [](const layout&) {
         return std::string("\nNon riesco ad aprire C:\\FBB\\SYSTEM\\HROUTE.SYS\\LOG\\VASKEL.RES");
       },
       [](const layout& l) { return not_judged(l.route(), ENOTDIR); }},
      {"a file on the way to the configuration named with -c",
       [](layout& l, run_options& options) {
         options.args = {"-c", l.route() + "/fbb.conf"};
       },
       [](const layout& l) {
         return "Spiacente non riesco ad aprire " + l.route() + "/fbb.conf\a\n";
       },
       [](const layout& l) { return not_judged(l.route(), ENOTDIR); }},
  };
  for (const unjudged_case& c : cases) {
    SCOPED_TRACE(c.what);
    layout l;
    run_options options;
    c.prepare(l, options);
    const std::string before = test_support::snapshot(l.s.root());
    const run_result r = l.s.run(options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.console(l));
    EXPECT_EQ(r.errors, c.errors(l));
    EXPECT_EQ(test_support::snapshot(l.s.root()), before) << "nothing changed";
  }
}

// The first call once a run has judged its station's places and followed the links at the route
// file, and so the first of its lock, is the open of the route file's directory without
// following links: this entry counts the operations made before it (that open's own operation
// is counted just before the call) and lets the station's user act there, once.
struct before_the_lock {
  const platform::disk* d = nullptr;
  int64_t operations = -1;
  const std::function<void(layout&)>* act = nullptr;
  layout* l = nullptr;
  int acted = 0;
};
before_the_lock at_lock;

long act_then_open_without_links(int dir, const char* path, open_how* how, size_t size) {
  if (at_lock.acted++ == 0) {
    if (at_lock.d != nullptr) at_lock.operations = at_lock.d->operations - 1;
    if (at_lock.act != nullptr) (*at_lock.act)(*at_lock.l);
  }
  return platform::linux_system_calls().openat2(dir, path, how, size);
}

// Every look of the walks over the configuration and the station's places failing in turn,
// as the fault seam makes it: the run refuses the place it could not judge (the
// configuration, the route file's way, the report's directory, with /S the current
// directory), each with its own message and the reason, and changes nothing.
TEST(HostileStation, EachLookTheWalkCannotMakeRefusesItsPlace) {
  NEED_ROOT();
  const std::string unjudged =
      std::string(": non so dire chi puo' cambiarlo (") + std::strerror(EIO) + "); ";
  for (const bool sort : {false, true}) {
    SCOPED_TRACE(sort ? "with /S" : "without /S");
    // How many operations come before the station is locked, counted on a station alike: the
    // walks that judge it, and the looks of the check of the route file's name, which refuses
    // the run with a line of its own when one fails.
    int64_t judged_by = -1;
    {
      const layout alike;
      const test_support::env_guard its_drive("VASKEL_DRIVE_C", alike.s.root().c_str());
      platform::disk clean;
      at_lock = {.d = &clean};
      clean.sys.openat2 = act_then_open_without_links;
      ASSERT_EQ(run_in_process(alike.s.fbb_dir(), sort, clean).status, 0);
      judged_by = at_lock.operations;
    }
    ASSERT_GT(judged_by, 0);
    std::map<std::string, int> refused;  // the console's message, for each refusal unjudged
    std::vector<std::string> places = {"\nNon riesco a leggere C:\\FBB\\SYSTEM\\HROUTE.SYS",
                                       "\nNon riesco ad aprire C:\\FBB\\LOG\\VASKEL.RES"};
    if (sort) places.push_back("Errore: Nella scrittura del file temporaneo\n");
    for (int64_t k = 0; k < judged_by; ++k) {
      SCOPED_TRACE("operation " + std::to_string(k));
      const layout l;
      // The console's message with the station's own directory as "@", alike for every one.
      const auto alike = [&](std::string text) {
        for (size_t at; (at = text.find(l.s.root())) != std::string::npos;)
          text.replace(at, l.s.root().size(), "@");
        return text;
      };
      if (k == 0)
        places.push_back(alike("Spiacente non riesco ad aprire " + l.s.path("INIT.SRV") + "\a\n"));
      const test_support::env_guard drive_c("VASKEL_DRIVE_C", l.s.root().c_str());
      const std::string before = test_support::snapshot(l.s.root());
      platform::disk d;
      d.fail_at = k;
      const run_result r = run_in_process(l.s.fbb_dir(), sort, d);
      if (r.status == 0) continue;  // a look at a name the run does without
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(test_support::snapshot(l.s.root()), before) << "nothing changed";
      const size_t at = r.errors.find(unjudged);
      if (at == std::string::npos) continue;  // the configuration's own read failed
      EXPECT_EQ(r.errors.find('\n'), r.errors.size() - 1) << r.errors;
      ++refused[alike(r.out)];
    }
    for (const std::string& message : places) EXPECT_GT(refused[message], 0) << message;
    EXPECT_EQ(refused.size(), places.size());
  }
}

// The station's user acts in the moment after root's run judged the station, before it opens
// anything there: he makes the missing directory in the sticky one, with a link of his to
// root's file in it, or, where an ACL lets him write the route file's directory, puts such a
// link at HROUTE.SYS. Root's file is never read or rewritten: the run refused the station
// before that moment.
TEST(HostileStation, WhatTheUserMakesAfterTheCheckNeverLeadsToRootsFile) {
  NEED_ROOT();
  const station_user user = the_station_user();
  struct race_case {
    const char* what;
    std::function<bool(layout&)> prepare;  // false: the file system keeps no ACL
    std::function<void(layout&)> act;
    std::function<std::string(const layout&)> errors;
  };
  const race_case cases[] = {
      {"a directory made in the sticky one",
       [](layout& l) {
         std::filesystem::remove(l.route());
         std::filesystem::create_symlink(l.shared + "/DATI/HROUTE.SYS", l.route());
         return true;
       },
       [&](layout& l) {
         const std::string data = l.shared + "/DATI";
         std::filesystem::create_directory(data);
         std::filesystem::create_symlink(l.secret, data + "/HROUTE.SYS");
         ASSERT_EQ(::lchown(data.c_str(), user.uid, user.gid), 0);
         ASSERT_EQ(::lchown((data + "/HROUTE.SYS").c_str(), user.uid, user.gid), 0);
       },
       [](const layout& l) { return by_everyone(l.shared); }},
      {"a link put at HROUTE.SYS where an ACL lets him write",
       [&](layout& l) { return give_acl(l.system_dir, user.uid, false, 7); },
       [&](layout& l) {
         ASSERT_EQ(::rename(l.route().c_str(), (l.route() + ".via").c_str()), 0);
         std::filesystem::create_symlink(l.secret, l.route());
         ASSERT_EQ(::lchown(l.route().c_str(), user.uid, user.gid), 0);
       },
       [&](const layout& l) { return by_acl_user(l.system_dir, user.name); }},
  };
  for (const bool sort : {false, true}) {
    for (const race_case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (sort ? ", with /S" : ""));
      layout l;
      NEED_ACL(c.prepare(l));
      const test_support::env_guard drive_c("VASKEL_DRIVE_C", l.s.root().c_str());
      const std::string before = test_support::snapshot(l.s.root());
      platform::disk d;
      at_lock = {.act = &c.act, .l = &l};
      d.sys.openat2 = act_then_open_without_links;
      const run_result r = run_in_process(l.s.fbb_dir(), sort, d);
      EXPECT_EQ(at_lock.acted, 0) << "the run went on past the check";
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "\nNon riesco a leggere C:\\FBB\\SYSTEM\\HROUTE.SYS");
      EXPECT_EQ(r.errors, c.errors(l));
      EXPECT_EQ(test_support::read_file(l.secret), l.secret_bytes);
      EXPECT_EQ(test_support::snapshot(l.s.root()), before) << "nothing changed";
    }
  }
}

// Everything below the directory open at `fd`, removed by names relative to it, as a tree
// deeper than the longest path can be.
void remove_below(int fd) {
  DIR* dir = ::fdopendir(::dup(fd));
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir))
    if (std::string_view(e->d_name) != "." && std::string_view(e->d_name) != "..")
      names.emplace_back(e->d_name);
  ::closedir(dir);
  for (const std::string& name : names) {
    const int sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub >= 0) {
      remove_below(sub);
      ::close(sub);
      ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
    } else {
      ::unlinkat(fd, name.c_str(), 0);
    }
  }
}

// With /S, a current directory deeper than the longest path has no name the system gives;
// the way up to it is judged all the same, through "..": the station's user, who owns a
// directory above it, may not have root make its run files there.
TEST(HostileStation, ACurrentDirectoryTooDeepToNameIsJudgedAllTheWayUp) {
  NEED_ROOT();
  const station_user user = the_station_user();
  const layout l;
  const std::string top = l.s.root() + "/PROFONDA";
  std::filesystem::create_directory(top);
  ASSERT_EQ(::chown(top.c_str(), user.uid, user.gid), 0);
  // Three links "n", each leading 20 directories of 100-letter names further down: the
  // current directory lies 60 levels, more than 6000 bytes, below PROFONDA.
  constexpr int kLinks = 3;
  constexpr int kLevels = 20;
  const std::string level_name(100, 'd');
  std::string down;
  for (int i = 0; i < kLevels; ++i) down += (i == 0 ? "" : "/") + level_name;
  const int top_fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(top_fd, 0);
  int at = ::dup(top_fd);
  for (int k = 0; k < kLinks; ++k) {
    for (int i = 0; i < kLevels; ++i) {
      ASSERT_EQ(::mkdirat(at, level_name.c_str(), 0755), 0);
      const int next = ::openat(at, level_name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ASSERT_GE(next, 0);
      if (i == 0) {
        ASSERT_EQ(::symlinkat(down.c_str(), at, "n"), 0);
      }
      ::close(at);
      at = next;
    }
  }
  ::close(at);
  std::string up = "..";
  for (int i = 1; i < kLinks * kLevels; ++i) up += "/..";

  run_options options;
  options.cwd = top + "/n/n/n";
  options.args = {"/S"};
  const std::string before = test_support::snapshot(l.s.fbb_dir());
  const run_result r = l.s.run(options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Errore: Nella scrittura del file temporaneo\n");
  EXPECT_EQ(r.errors, by_user(up, user.name));
  EXPECT_EQ(test_support::snapshot(l.s.fbb_dir()), before) << "nothing changed";
  remove_below(top_fd);
  ::close(top_fd);
}

// With -u the station's user, the ACL that lets him write the route file's directory is his
// way in, as the kernel judges it: the run is his and completes.
TEST(HostileStation, WithTheUserAnAclStationRunsAsHis) {
  NEED_ROOT();
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) SKIP_ROOT_TEST("there is no user nobody");
  if (!others_may_reach(reachable_program())) SKIP_ROOT_TEST("nobody cannot reach the program");
  const layout l;
  ASSERT_EQ(::chmod(l.s.root().c_str(), 0755), 0);
  NEED_ACL(give_acl(l.system_dir, nobody->pw_uid, false, 7));
  NEED_ACL(give_acl(l.s.path("LOG"), nobody->pw_uid, false, 7));
  const run_result r = l.s.run_with({"-u", nobody->pw_name});
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(l.s.read("SYSTEM/HROUTE.OLD"), kRoute);
  struct stat st;
  ASSERT_EQ(::lstat(l.route().c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, nobody->pw_uid);
}

}  // namespace
}  // namespace e2e
