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
  };
  const argv_case cases[] = {
      {"./vaskel", "./vaskel"},
      {"/var/fbb/vaskel", "/var/fbb/vaskel"},
      {"fbb/VASKEL.EXE", "fbb/VASKEL.EXE"},
      {"vaskel", executable},
      {"", executable},
  };
  disk d;
  for (const argv_case& c : cases) {
    std::string argv0 = c.argv0;
    char* argv[] = {argv0.data(), nullptr};
    EXPECT_EQ(program_path(d, 1, argv), c.own_path) << c.argv0;
  }
  char* no_arguments[] = {nullptr};
  EXPECT_EQ(program_path(d, 0, no_arguments), executable);
  // Where the executable's path cannot be read (no /proc), argument 0 as it is.
  d.sys.readlinkat = [](int, const char*, char*, size_t) -> ssize_t {
    errno = ENOENT;
    return -1;
  };
  std::string bare = "vaskel";
  char* bare_argv[] = {bare.data(), nullptr};
  EXPECT_EQ(program_path(d, 1, bare_argv), "vaskel");
}

}  // namespace
}  // namespace platform
