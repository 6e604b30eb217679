// Looks whose yes or no steers a run, made to fail through the disk's table: which directory
// is which when the station is locked, the program's own path, the check of the route file
// before the new file takes its place. A look that fails is never read as a yes or a no: the
// run ends with the cause, naming the path and the system's answer, and changes nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/station.h"
#include "platform/disk.h"
#include "run/run_program.h"

namespace e2e {
namespace {

const std::string kInput =
    dos("X Q1ABC = Q1ABC.QA.QB\n"
        "# commento\n"
        "X Q2DEF = Q2DEF.QA.QB\n"
        "X q1abc = Q1ABC.QC.QD\n");
const std::string kVerdicts = "kxkd";
const std::string kOld = dos("X Q1OLD = Q1OLD.QA.QB\n");

const std::string kIoError = std::strerror(EIO);

// The look at a directory by its path (opened as a place, not for reading): of "." alone, or
// of any other path.
int refused_place_dot(int dir, const char* path, int flags, mode_t mode) {
  if ((flags & O_PATH) != 0 && (flags & O_DIRECTORY) != 0 && std::strcmp(path, ".") == 0) {
    errno = EIO;
    return -1;
  }
  return ::openat(dir, path, flags, mode);
}
int refused_place_not_dot(int dir, const char* path, int flags, mode_t mode) {
  if ((flags & O_PATH) != 0 && (flags & O_DIRECTORY) != 0 && std::strcmp(path, ".") != 0) {
    errno = EIO;
    return -1;
  }
  return ::openat(dir, path, flags, mode);
}
// The look at the route file's name in its opened directory, as the check just before the
// new file takes its place makes it.
int refused_route_name_at(int dir, const char* path, struct stat* st, int flags) {
  if (dir != AT_FDCWD && flags == AT_SYMLINK_NOFOLLOW && std::strcmp(path, "HROUTE.SYS") == 0) {
    errno = EIO;
    return -1;
  }
  return ::fstatat(dir, path, st, flags);
}

TEST(FailedLooks, EndTheRunWithTheirCauseAndChangeNothing) {
  const station s;
  const test_support::env_guard drive_c("VASKEL_DRIVE_C", s.root().c_str());
  const std::string records_written = rename_and_write(2).substr(0, rename_and_write(2).size() - 5);
  struct look_case {
    const char* what;
    void (*set_up)(platform::disk&);
    bool by_name;  // argument 0 without a slash, as a program started from the PATH
    bool sort;
    bool backed_up;  // HROUTE.OLD made (a second name of the route file) before the look
    std::string out;
    std::string errors;
  };
  const std::string fbb = s.fbb_dir();
  const look_case cases[] = {
      {"whether HROUTE.SYS's directory is the one locked",
       [](platform::disk& d) { d.sys.openat = refused_place_not_dot; }, false, false, false,
       "\nNon riesco a leggere C:\\FBB\\HROUTE.SYS", "vaskel: " + fbb + ": " + kIoError + "\n"},
      {"whether the current directory is one locked, with /S",
       [](platform::disk& d) { d.sys.openat = refused_place_dot; }, false, true, false,
       "Errore: Nella scrittura del file temporaneo\n", "vaskel: " + fbb + ": " + kIoError + "\n"},
      {"the program's own path",
       [](platform::disk& d) { d.sys.readlinkat = platform::refused_readlinkat<EIO>; }, true, false,
       false, "Spiacente non riesco ad aprire INIT.SRV\a\n",
       "vaskel: /proc/self/exe: " + kIoError + "\n"},
      {"the route file's check before its replacement",
       [](platform::disk& d) { d.sys.fstatat = refused_route_name_at; }, false, false, true,
       run_header(false) + pass_progress(kVerdicts) + records_written +
           "\nNon riesco a leggere C:\\FBB\\HROUTE.SYS",
       "vaskel: " + fbb + "/HROUTE.SYS: " + kIoError + "\n"},
      {"the route file's check before the cleaned file is read back, with /S",
       [](platform::disk& d) { d.sys.fstatat = refused_route_name_at; }, false, true, true,
       run_header(true) + pass_progress(kVerdicts) + records_written +
           "\nNon riesco a leggere C:\\FBB\\HROUTE.SYS",
       "vaskel: " + fbb + "/HROUTE.SYS: " + kIoError + "\n"},
  };
  for (const look_case& c : cases) {
    SCOPED_TRACE(c.what);
    // The names go first: a run that made the backup left them two names of one file.
    std::filesystem::remove(s.path("HROUTE.SYS"));
    std::filesystem::remove(s.path("HROUTE.OLD"));
    s.write("HROUTE.OLD", kOld);
    s.write("HROUTE.SYS", kInput);
    const test_support::cwd_guard here(fbb);
    std::string argv0 = c.by_name ? "vaskel" : fbb + "/vaskel";
    std::string option = "/S";
    char* argv[] = {argv0.data(), option.data(), nullptr};
    platform::disk d;
    c.set_up(d);
    run_result r;
    r.status = run::run_program(c.sort ? 2 : 1, argv, d, {&r.out, &r.errors}).exit_status;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.errors, c.errors);
    // HROUTE.SYS as it was, and HROUTE.OLD too or holding it; nothing else.
    EXPECT_EQ(s.listing(), "HROUTE.OLD HROUTE.SYS INIT.SRV");
    EXPECT_EQ(s.read("HROUTE.SYS"), kInput);
    EXPECT_EQ(s.read("HROUTE.OLD"), c.backed_up ? kInput : kOld);
  }
}

TEST(FailedLooks, WithoutProcTheProgramIsFoundByArgumentZero) {
  // No /proc: the program started by its name alone takes INIT.SRV from the current
  // directory, as it always has there.
  const station s;
  const test_support::env_guard drive_c("VASKEL_DRIVE_C", s.root().c_str());
  s.write("HROUTE.SYS", kInput);
  const test_support::cwd_guard here(s.fbb_dir());
  std::string argv0 = "vaskel";
  char* argv[] = {argv0.data(), nullptr};
  platform::disk d;
  d.sys.readlinkat = platform::refused_readlinkat<ENOENT>;
  run_result r;
  r.status = run::run_program(1, argv, d, {&r.out, &r.errors}).exit_status;
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, complete_run(kVerdicts));
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(s.read("HROUTE.SYS"), dos("X q1abc = Q1ABC.QC.QD\nX Q2DEF = Q2DEF.QA.QB\n"));
  EXPECT_EQ(s.read("HROUTE.OLD"), kInput);
}

}  // namespace
}  // namespace e2e
