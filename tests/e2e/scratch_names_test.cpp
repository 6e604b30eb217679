// A route file whose final name is one of the run's own scratch names, or that is the report
// or the configuration: the run would clear it as a leftover, or write over it, and lose the
// route file. It is refused before anything changes, as a link to HROUTE.OLD is. And a name
// the run clears that comes to stand for a file the run keeps, during the run, stays.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/promise.h"
#include "e2e/station.h"
#include "platform/disk.h"

namespace e2e {
namespace {

const std::string kRoute = dos("X Q1ABC = Q1ABC.QA.QB\n# commento\nX Q2DEF = Q2DEF.QA.QB\n");

std::string scratch(const std::string& route, const std::string& what) {
  return "vaskel: " + route + ": il file delle rotte ha il nome di un file temporaneo di vaskel (" +
         what + "), che un'esecuzione cancella; lo lascio com'e'\n";
}

TEST(ScratchNames, ARouteFileUnderARunsOwnNameIsRefused) {
  struct name_case {
    std::string target;  // the route file, in the station directory, that HROUTE.SYS links to
    bool sort;
    std::string why;  // what standard error says after "vaskel: PATH: "
  };
  const name_case cases[] = {
      {"HROUTE.OLD.%new", false, "HROUTE.OLD.%new"},
      {"HROUTE.SYS.%new", false, "HROUTE.SYS.%new"},
      {"VASKEL.RES.%abc123", false, "VASKEL.RES.%..."},
      {"VASKEL.RES.%4242", false, "VASKEL.RES.%..."},
      {"%tmp3", true, "%tmpN"},
      {"VASKEL.RES", false, ""},
      {"INIT.SRV", false, ""},
  };
  for (const name_case& c : cases) {
    SCOPED_TRACE(c.target);
    const station s;
    if (c.target != "INIT.SRV") s.write(c.target, kRoute);
    std::filesystem::create_symlink(c.target, s.path("HROUTE.SYS"));
    run_options options;
    if (c.sort) options.args = {"/S"};
    const std::string before = test_support::snapshot(s.root());
    const run_result r = s.run(options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "\nNon riesco a leggere C:\\FBB\\HROUTE.SYS");
    const std::string route = s.path(c.target);
    if (c.target == "VASKEL.RES")
      EXPECT_EQ(r.errors, "vaskel: " + route + ": il file delle rotte e' anche il report " + route +
                              "; lo lascio com'e'\n");
    else if (c.target == "INIT.SRV")
      EXPECT_EQ(r.errors, "vaskel: " + route + ": il file delle rotte e' anche la configurazione " +
                              route + "; lo lascio com'e'\n");
    else
      EXPECT_EQ(r.errors, scratch(route, c.why));
    EXPECT_EQ(test_support::snapshot(s.root()), before);
  }
}

// Without /S a %tmp name is nobody's scratch name, and a name that only looks like the
// report's temporaries (too few random letters) is none either: such route files are
// cleaned as any other.
TEST(ScratchNames, NamesTheRunDoesNotClearAreRouteFilesAsAnyOther) {
  for (const char* target : {"%tmp3", "VASKEL.RES.%abc", "HROUTE.OLD.%old"}) {
    SCOPED_TRACE(target);
    const station s;
    s.write(target, kRoute);
    std::filesystem::create_symlink(target, s.path("HROUTE.SYS"));
    const run_result r = s.run();
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, complete_run("kxk"));
    EXPECT_EQ(s.read(target), dos("X Q1ABC = Q1ABC.QA.QB\nX Q2DEF = Q2DEF.QA.QB\n"));
    EXPECT_EQ(s.read("HROUTE.OLD"), kRoute);
  }
}

// The inode of the file at `path`, or 0.
ino_t inode_of(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Second names, under names of the report's temporaries, given to the files a run keeps (the
// new HROUTE.SYS and HROUTE.OLD) once HROUTE.SYS was replaced.
struct kept_names {
  std::string fbb = {};
  ino_t route_before = 0;  // the route file as the run found it
  int given = 0;
};
kept_names second_names;

// The listing of a directory opens it: once HROUTE.SYS is the new file, the listing is the
// report's clearing of its dead temporaries, and the names are given just before it.
DIR* name_kept_files_then_list(int fd) {
  kept_names& k = second_names;
  const std::string route = k.fbb + "/HROUTE.SYS";
  if (k.given == 0 && inode_of(route) != k.route_before && inode_of(k.fbb + "/HROUTE.OLD") != 0) {
    ++k.given;
    EXPECT_EQ(::link(route.c_str(), (k.fbb + "/VASKEL.RES.%Kept01").c_str()), 0);
    EXPECT_EQ(::link((k.fbb + "/HROUTE.OLD").c_str(), (k.fbb + "/VASKEL.RES.%Kept02").c_str()), 0);
  }
  return ::fdopendir(fd);
}

TEST(ScratchNames, ANameClearedAsALeftoverThatStandsForAKeptFileStays) {
  struct kept_case {
    const char* what;
    bool sort;
    bool copy_backup;  // a file system without hard links: HROUTE.OLD is a copy
  };
  const kept_case cases[] = {
      {"cleaned, HROUTE.OLD a second name", false, false},
      {"cleaned, HROUTE.OLD a copy", false, true},
      {"sorted, HROUTE.OLD a second name", true, false},
      {"sorted, HROUTE.OLD a copy", true, true},
  };
  const station s;
  const test_support::env_guard drive_c("VASKEL_DRIVE_C", s.root().c_str());
  for (const kept_case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto reset = [&] {
      s.clear_but_init_srv();
      s.write("HROUTE.SYS", kRoute);
    };
    reset();
    platform::disk clean;
    test_support::refuse_links(clean, c.copy_backup ? EOPNOTSUPP : 0);
    const run_result complete = run_in_process(s.fbb_dir(), c.sort, clean);
    ASSERT_EQ(complete.status, 0);
    const std::string finished = s.read("HROUTE.SYS");
    reset();

    platform::disk d;
    test_support::refuse_links(d, c.copy_backup ? EOPNOTSUPP : 0);
    second_names = {.fbb = s.fbb_dir(), .route_before = inode_of(s.path("HROUTE.SYS"))};
    d.sys.fdopendir = name_kept_files_then_list;
    const run_result r = run_in_process(s.fbb_dir(), c.sort, d);
    EXPECT_EQ(second_names.given, 1);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, complete.out);
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(s.read("HROUTE.SYS"), finished);
    EXPECT_EQ(s.read("HROUTE.OLD"), kRoute);
    EXPECT_EQ(s.listing(),
              "HROUTE.OLD HROUTE.SYS INIT.SRV VASKEL.RES VASKEL.RES.%Kept01 VASKEL.RES.%Kept02");
    EXPECT_EQ(inode_of(s.path("VASKEL.RES.%Kept01")), inode_of(s.path("HROUTE.SYS")));
    EXPECT_EQ(inode_of(s.path("VASKEL.RES.%Kept02")), inode_of(s.path("HROUTE.OLD")));
  }
}

}  // namespace
}  // namespace e2e
