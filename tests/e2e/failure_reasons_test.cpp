// What a failed run tells the operator: the console's message exactly as it always was, and
// on standard error a line "vaskel: WHAT: REASON" that says what failed and why, also where
// no system call failed. And the dry run's verdict on each place a run would write to.
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>

#include <gtest/gtest.h>

#include "e2e/root_refusals.h"
#include "e2e/station.h"

namespace e2e {
namespace {

const std::string kRoute = dos("X Q1ABC = Q1ABC.QA.QB\n# commento\nX Q2DEF = Q2DEF.QA.QB\n");
const std::string kVerdicts = "kxk";

// The INIT.SRV of the station without its meaningful lines from `keep` + 1 on.
std::string init_srv_of(int keep) {
  const std::string full = init_srv("C:\\FBB\\", "C:\\FBB\\");
  std::string kept;
  int meaningful = 0;
  for (size_t at = 0; at < full.size() && meaningful < keep;) {
    const size_t end = full.find('\n', at);
    const std::string line = full.substr(at, end - at + 1);
    if (line[0] != '#' && line[0] != '\n') ++meaningful;
    kept += line;
    at = end + 1;
  }
  return dos(kept);
}

// A run as a user without privileges, for which file modes count: this user when the tests
// do not run as root; as root, the station is handed to "nobody" and the run made as that
// user. Yields the reason when no such run can be made.
std::optional<std::string> unprivileged(const station& s, run_options& options) {
  if (::geteuid() != 0) return std::nullopt;
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) return "the tests run as root and there is no user nobody";
  if (!others_may_reach(s.root()) || !others_may_reach(reachable_program()))
    return "the tests run as root and nobody cannot reach the station or the program";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(s.root()))
    if (::lchown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid) != 0) return "lchown failed";
  if (::chown(s.root().c_str(), nobody->pw_uid, nobody->pw_gid) != 0) return "chown failed";
  ::chmod(s.root().c_str(), 0755);
  options.user = static_cast<int>(nobody->pw_uid);
  return std::nullopt;
}

struct failure_case {
  const char* what;
  bool needs_unprivileged;
  // Prepares the station and the run; yields nothing, or a lock to hold during the run.
  std::function<std::optional<std::string>(const station&, run_options&)> prepare;
  std::function<std::string(const station&)> console;
  std::function<std::string(const station&)> errors;
};

TEST(FailureReasons, StandardErrorSaysWhatFailedAndWhy) {
  const failure_case cases[] = {
      {"INIT.SRV with 13 meaningful lines", false,
       [](const station& s, run_options&) {
         s.write("INIT.SRV", init_srv_of(13));
         return std::nullopt;
       },
       [](const station& s) {
         return "Spiacente non riesco ad aprire " + s.path("INIT.SRV") + "\a\n";
       },
       [](const station& s) {
         return "vaskel: " + s.path("INIT.SRV") +
                ": ha 13 righe significative, ne servono almeno 14\n";
       }},
      {"INIT.SRV empty", false,
       [](const station& s, run_options&) {
         s.write("INIT.SRV", "");
         return std::nullopt;
       },
       [](const station& s) {
         return "Spiacente non riesco ad aprire " + s.path("INIT.SRV") + "\a\n";
       },
       [](const station& s) {
         return "vaskel: " + s.path("INIT.SRV") +
                ": ha 0 righe significative, ne servono almeno 14\n";
       }},
      {"route file on a drive whose variable is unset", false,
       [](const station& s, run_options&) {
         s.write("INIT.SRV", dos(init_srv("D:\\VASKELPROVA\\", "C:\\FBB\\")));
         return std::nullopt;
       },
       [](const station&) {
         return std::string("\nNon riesco a leggere D:\\VASKELPROVA\\HROUTE.SYS");
       },
       [](const station&) {
         return std::string("vaskel: /VASKELPROVA: ") + std::strerror(ENOENT) +
                " (l'unita' D: e' / perche' VASKEL_DRIVE_D non e' impostata)\n";
       }},
      {"busy station", false,
       [](const station& s, run_options&) { return std::optional<std::string>(s.fbb_dir()); },
       [](const station&) {
         return std::string("\nStazione occupata: un altro vaskel lavora in C:\\FBB\\\a\n");
       },
       [](const station& s) {
         return "vaskel: " + s.fbb_dir() + ": un altro vaskel tiene bloccata questa directory\n";
       }},
      {"current directory that takes no run file", true,
       [](const station& s, run_options& options) {
         std::filesystem::create_directory(s.root() + "/CHIUSA");
         options.cwd = s.root() + "/CHIUSA";
         options.args = {"/S"};
         return std::nullopt;
       },
       [](const station&) {
         return run_header(true) + "Errore: Nella scrittura del file temporaneo\n";
       },
       [](const station& s) {
         return "vaskel: " + s.root() +
                "/CHIUSA: la directory corrente non accetta il file temporaneo %tmp0: " +
                std::strerror(EACCES) +
                "; esegui vaskel /S da una directory che accetti i file temporanei\n";
       }},
  };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.what);
    const station s;
    s.write("HROUTE.SYS", kRoute);
    run_options options;
    const std::optional<std::string> lock_dir = c.prepare(s, options);
    if (c.needs_unprivileged) {
      if (const std::optional<std::string> why = unprivileged(s, options)) {
        // As root under CI the run as another user must be made.
        if (root_tests_must_run()) ADD_FAILURE() << c.what << ": " << *why;
        std::cout << "[ SKIPPED  ] " << c.what << ": " << *why << "\n";
        continue;
      }
      // The directory stays root's (or, unprivileged, is made read-only).
      if (::geteuid() != 0)
        ::chmod(options.cwd.c_str(), 0555);
      else if (::chown(options.cwd.c_str(), 0, 0) != 0)
        FAIL() << "chown failed";
    }
    std::optional<held_lock> other_run;
    if (lock_dir) other_run.emplace(*lock_dir);
    const run_result r = s.run(options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.console(s));
    EXPECT_EQ(r.errors, c.errors(s));
    // Each ends before anything of the station has changed.
    EXPECT_EQ(s.read("HROUTE.SYS"), kRoute);
    EXPECT_EQ(s.listing(), "HROUTE.SYS INIT.SRV");
    if (!options.cwd.empty()) {
      EXPECT_EQ(test_support::list_dir(options.cwd), "");
    }
  }
}

// The dry run checks, changing nothing, each place a run would write to; its console is
// that of any dry run, and for each place that would fail a line on standard error says
// what the run would meet there. Then it ends with 1.
TEST(FailureReasons, TheDryRunSaysWhereARunWouldFail) {
  struct verdict_case {
    const char* what;
    bool needs_unprivileged;
    bool sort;
    std::function<void(const station&, run_options&)> prepare;
    std::function<std::string(const station&)> errors;
  };
  const std::string cannot = ": un'esecuzione non potrebbe ";
  const verdict_case cases[] = {
      {"a route file's directory without the right to write", true, false,
       [](const station& s, run_options&) { ::chmod(s.fbb_dir().c_str(), 0555); },
       [&](const station& s) {
         const std::string denied = std::string(": ") + std::strerror(EACCES) + "\n";
         return "vaskel: " + s.fbb_dir() + cannot + "scrivere nella directory di HROUTE.SYS" +
                denied + "vaskel: " + s.fbb_dir() + cannot +
                "scrivere il report in questa directory" + denied;
       }},
      {"HROUTE.OLD is a directory", false, false,
       [](const station& s, run_options&) {
         std::filesystem::create_directory(s.path("HROUTE.OLD"));
       },
       [&](const station& s) {
         return "vaskel: " + s.path("HROUTE.OLD") + cannot +
                "sostituire HROUTE.OLD: " + std::strerror(EISDIR) + "\n";
       }},
      {"the report's directory does not exist", false, false,
       [](const station& s, run_options&) {
         s.write("INIT.SRV", dos(init_srv("C:\\FBB\\", "C:\\FBB\\LOG\\")));
       },
       [&](const station& s) {
         return "vaskel: " + s.path("LOG") + cannot +
                "scrivere il report in questa directory: " + std::strerror(ENOENT) + "\n";
       }},
      {"the report's name is a directory", false, false,
       [](const station& s, run_options&) {
         std::filesystem::create_directory(s.path("VASKEL.RES"));
       },
       [&](const station& s) {
         return "vaskel: " + s.path("VASKEL.RES") + cannot +
                "sostituire il report: " + std::strerror(EISDIR) + "\n";
       }},
      {"with /S, a current directory without the right to write", true, true,
       [](const station& s, run_options& options) {
         std::filesystem::create_directory(s.root() + "/CHIUSA");
         options.cwd = s.root() + "/CHIUSA";
       },
       [&](const station& s) {
         return "vaskel: " + s.root() + "/CHIUSA: un'esecuzione con /S non potrebbe creare qui i " +
                "file temporanei: " + std::strerror(EACCES) + "\n";
       }},
  };
  for (const verdict_case& c : cases) {
    SCOPED_TRACE(c.what);
    const station s;
    s.write("HROUTE.SYS", kRoute);
    run_options options;
    options.args = {"-n"};
    if (c.sort) options.args.push_back("/S");
    if (c.needs_unprivileged) {
      if (const std::optional<std::string> why = unprivileged(s, options)) {
        // As root under CI the run as another user must be made.
        if (root_tests_must_run()) ADD_FAILURE() << c.what << ": " << *why;
        std::cout << "[ SKIPPED  ] " << c.what << ": " << *why << "\n";
        continue;
      }
    }
    c.prepare(s, options);
    if (!options.cwd.empty() && c.needs_unprivileged) {
      if (::geteuid() != 0) ::chmod(options.cwd.c_str(), 0555);
    }
    const std::string before = test_support::snapshot(s.root());
    const run_result r = s.run(options);
    EXPECT_EQ(r.status, 1);
    std::string counts = progress(3, 1, 0);
    counts.back() = '\n';
    const std::string report = c.what == std::string("the report's directory does not exist")
                                   ? "C:\\FBB\\LOG\\VASKEL.RES"
                                   : "C:\\FBB\\VASKEL.RES";
    EXPECT_EQ(r.out, run_header(c.sort, report) + "2\tcommento\t# commento\n" + counts +
                         "Prova a vuoto: nessun file e' stato modificato.\n");
    EXPECT_EQ(r.errors, c.errors(s));
    EXPECT_EQ(test_support::snapshot(s.root()), before);
  }
}

}  // namespace
}  // namespace e2e
