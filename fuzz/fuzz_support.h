// Shared by the fuzz targets: a scratch directory on a memory file system when the host has
// one, and a way to stop with a report when a target finds its promise broken.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace fuzz {

/// A fresh directory, under /dev/shm when it is there (the targets write files on every
/// input), else under /tmp. It is left for the system to clean: a fuzz run ends by exit.
inline std::string scratch_directory() {
  std::string pattern =
      ::access("/dev/shm", W_OK) == 0 ? "/dev/shm/vaskel-fuzz-XXXXXX" : "/tmp/vaskel-fuzz-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  return pattern;
}

/// Stops the fuzzer, which keeps the input that broke the promise.
[[noreturn]] inline void broken(const char* what) {
  std::fprintf(stderr, "broken promise: %s\n", what);
  std::abort();
}

inline void expect(bool kept, const char* what) {
  if (!kept) broken(what);
}

}  // namespace fuzz
