// The station's lock: another run holding the route file's directory or the current one,
// the same directory reached by two paths, and a file system that cannot lock.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "e2e/promise.h"
#include "platform/disk.h"

namespace e2e {
namespace {

TEST(LiveStation, ALockedDirectoryMakesTheRunChangeNothing) {
  const station s;
  const std::string input = dos("X Q1ABC = Q1ABC.QA.QB\nX Q2DEF = Q2DEF.QA.QB\n");
  const std::string old = dos("X Q1OLD = Q1OLD.QA.QB\n");
  const test_support::scratch_dir elsewhere;  // a current directory for the run files
  struct lock_case {
    const char* what;
    std::string locked;  // the directory another process holds
    std::string cwd;
    std::vector<std::string> args;
    std::string shown;  // the directory the message names
  };
  const std::string cwd_host = std::filesystem::canonical(elsewhere.path()).string();
  const lock_case cases[] = {
      {"the route file's directory", s.fbb_dir(), "", {}, "C:\\FBB\\"},
      {"the route file's directory, with /S", s.fbb_dir(), "", {"/S"}, "C:\\FBB\\"},
      {"the current directory, with /S", elsewhere.path(), elsewhere.path(), {"/S"}, cwd_host},
  };
  for (const lock_case& c : cases) {
    SCOPED_TRACE(c.what);
    s.write("HROUTE.SYS", input);
    s.write("HROUTE.OLD", old);
    const held_lock other_run(c.locked);
    run_options options;
    options.args = c.args;
    options.cwd = c.cwd;
    options.kill_after_us = kBoundUs;
    const run_result r = s.run(options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "\nStazione occupata: un altro vaskel lavora in " + c.shown + "\a\n");
    const std::string host = c.cwd.empty() ? s.fbb_dir() : cwd_host;
    EXPECT_EQ(r.errors, "vaskel: " + host + ": un altro vaskel tiene bloccata questa directory\n");
    EXPECT_EQ(s.read("HROUTE.SYS"), input);
    EXPECT_EQ(s.read("HROUTE.OLD"), old);
    EXPECT_EQ(s.listing(), "HROUTE.OLD HROUTE.SYS INIT.SRV");
    EXPECT_EQ(test_support::list_dir(elsewhere.path()), "");
  }
  // Without /S the current directory is not locked: a run whose run directory is busy goes on.
  const held_lock other_run(elsewhere.path());
  run_options options;
  options.cwd = elsewhere.path();
  options.kill_after_us = kBoundUs;
  EXPECT_EQ(s.run(options).status, 0);
}

TEST(LiveStation, TheRouteFilesDirectoryAsTheCurrentDirectoryUnderAnotherPathIsLockedOnce) {
  const station s;
  s.write("HROUTE.SYS", dos("X Q2DEF = Q2DEF.QA.QB\nX Q1ABC = Q1ABC.QA.QB\n"));
  const test_support::scratch_dir links;
  std::filesystem::create_directory_symlink(s.fbb_dir(), links / "station");
  run_options options;
  options.args = {"/S"};
  options.cwd = links / "station";
  options.kill_after_us = kBoundUs;
  const run_result r = s.run(options);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(s.read("HROUTE.SYS"), dos("X Q1ABC = Q1ABC.QA.QB\nX Q2DEF = Q2DEF.QA.QB\n"));
}

TEST(LiveStation, AFileSystemThatCannotLockIsUsedWithoutTheLock) {
  // The lock refused with ENOLCK or EOPNOTSUPP, as by a file system without locks: the run
  // goes on, and standard error says so, naming the directory. Any other refusal but a lock
  // held elsewhere is taken the same way.
  const station s;
  const test_support::env_guard drive_c("VASKEL_DRIVE_C", s.root().c_str());
  const route_promise p = in_process_promise(s, shuffled_route_file(71, 50), true);
  for (const int refusal : {ENOLCK, EOPNOTSUPP}) {
    int refused = 0;
    const auto refuse_at = [&](platform::disk& d, int64_t k) {
      d.fail_at = k;
      d.fail_error = refusal;
    };
    walk_every_operation(p, s.fbb_dir(), refuse_at, [&](const walked_run& run) {
      const run_result& r = run.result;
      const std::string said = "vaskel: " + s.fbb_dir() + ": " + std::strerror(refusal) +
                               ", proseguo senza bloccare la directory\n";
      if (r.errors != said) return;
      ++refused;
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, p.complete_out);
      EXPECT_EQ(test_support::read_file(s.path("HROUTE.SYS")), p.sorted);
    });
    EXPECT_EQ(refused, 1) << std::strerror(refusal);
  }
}

}  // namespace
}  // namespace e2e
