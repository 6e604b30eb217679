// Helpers shared by the tests: scratch directories, environment and whole-file reads and writes.
#pragma once

#include <string>
#include <vector>

#include "platform/disk.h"

namespace test_support {

/// The first of `shown` that does not follow the ones before it in `all` (a state drawn out
/// of order, or one that was never a state at all); empty when `shown` is a subsequence of
/// `all`.
std::string first_out_of_order(const std::vector<std::string>& shown,
                               const std::vector<std::string>& all);

/// A fresh directory under the system's temporary directory, removed with its contents.
class scratch_dir {
 public:
  scratch_dir();
  ~scratch_dir();
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

/// Changes the current directory for the guard's lifetime.
class cwd_guard {
 public:
  explicit cwd_guard(const std::string& dir);
  ~cwd_guard();
  cwd_guard(const cwd_guard&) = delete;
  cwd_guard& operator=(const cwd_guard&) = delete;

 private:
  std::string previous_;
};

/// Sets an environment variable, or unsets it when `value` is null, for the guard's lifetime.
class env_guard {
 public:
  env_guard(const std::string& name, const char* value);
  ~env_guard();
  env_guard(const env_guard&) = delete;
  env_guard& operator=(const env_guard&) = delete;

 private:
  std::string name_;
  std::string previous_;
  bool was_set_;
};

/// A fresh directory under /dev/shm when that lies on another file system than `here`,
/// removed with its contents; an empty path when no second file system is found.
class other_file_system_dir {
 public:
  explicit other_file_system_dir(const std::string& here);
  ~other_file_system_dir();
  other_file_system_dir(const other_file_system_dir&) = delete;
  other_file_system_dir& operator=(const other_file_system_dir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

/// DOS text: every LF as CR LF.
std::string dos(const std::string& text);

/// The lines one after the other.
std::string joined(const std::vector<std::string>& lines);

/// Empty when the texts are equal; otherwise their sizes and where they first differ, with
/// the bytes around that place, so that a failure on a large file shows where it lies.
std::string first_difference(const std::string& got, const std::string& want);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);
/// The names in a directory, sorted, without "." and "..".
std::string list_dir(const std::string& path);
/// Every name under `dir` with the bytes of each file, so a test sees any file made, changed
/// or removed.
std::string snapshot(const std::string& dir);

/// Puts in the disk's table a linkat that answers every call with `error`, as a file system
/// without hard links (EOPNOTSUPP) or under fs.protected_hardlinks (EPERM); 0 keeps the
/// system's.
void refuse_links(platform::disk& d, int error);

/// What a look answers, in words: "yes", "no", or the system's answer when it could not look.
std::string said(const platform::look_answer& a);
/// Puts in the disk's table, when `refused`, a renameat2 that answers EINVAL, as a file system
/// that cannot rename without replacing (exFAT through FUSE).
void refuse_renames_without_replacing(platform::disk& d, bool refused);

}  // namespace test_support
