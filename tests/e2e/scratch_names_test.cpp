// A route file whose final name is one of the run's own scratch names, or that is the report
// or the configuration: the run would clear it as a leftover, or write over it, and lose the
// route file. It is refused before anything changes, as a link to HROUTE.OLD is.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/station.h"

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

}  // namespace
}  // namespace e2e
