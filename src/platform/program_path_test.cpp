#include "platform/program_path.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace platform {
namespace {

TEST(ProgramPath, IsArgumentZeroWithASlashElseTheRunningExecutable) {
  const std::string executable = std::filesystem::read_symlink("/proc/self/exe").string();
  struct argv_case {
    std::string argv0;
    std::string own_path;
    int64_t looks;  // the read of the executable's path, when argument 0 has no slash
  };
  const argv_case cases[] = {
      {"./vaskel", "./vaskel", 0},
      {"/var/fbb/vaskel", "/var/fbb/vaskel", 0},
      {"fbb/VASKEL.EXE", "fbb/VASKEL.EXE", 0},
      {"vaskel", executable, 1},
      {"", executable, 1},
  };
  for (const argv_case& c : cases) {
    disk d;
    std::string argv0 = c.argv0;
    char* argv[] = {argv0.data(), nullptr};
    std::string path;
    EXPECT_TRUE(program_path(d, 1, argv, path)) << c.argv0;
    EXPECT_EQ(path, c.own_path) << c.argv0;
    EXPECT_EQ(d.operations, c.looks) << c.argv0;
  }
  disk d;
  char* no_arguments[] = {nullptr};
  std::string path;
  EXPECT_TRUE(program_path(d, 0, no_arguments, path));
  EXPECT_EQ(path, executable);
}

TEST(ProgramPath, WithoutProcArgumentZeroElseTheFailedRead) {
  // No /proc (the read answers ENOENT): argument 0 as it is. Any other failure of the read,
  // or the seam failing it, is the system's answer, and no path.
  struct failing_case {
    const char* what;
    void (*set_up)(disk&);
    int error;
    std::string own_path;
  };
  const failing_case cases[] = {
      {"no /proc", [](disk& d) { d.sys.readlinkat = refused_readlinkat<ENOENT>; }, 0, "vaskel"},
      {"a read that fails", [](disk& d) { d.sys.readlinkat = refused_readlinkat<EIO>; }, EIO, ""},
      {"a read refused", [](disk& d) { d.sys.readlinkat = refused_readlinkat<EACCES>; }, EACCES,
       ""},
      {"the seam fails it", [](disk& d) { d.fail_at = 0; }, EIO, ""},
  };
  for (const failing_case& c : cases) {
    disk d;
    c.set_up(d);
    std::string bare = "vaskel";
    char* argv[] = {bare.data(), nullptr};
    std::string path;
    EXPECT_EQ(program_path(d, 1, argv, path).error, c.error) << c.what;
    EXPECT_EQ(path, c.own_path) << c.what;
    EXPECT_EQ(d.operations, 1) << c.what;
  }
}

}  // namespace
}  // namespace platform
