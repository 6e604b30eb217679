/*
 * Plants an obstacle with one system call per kind, removes it by what lstat finds at the path,
 * and checks a file's bytes, mode and owner against what the constructor set.
 */
#include "e2e/planted.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace e2e {

const char* name_of(planted kind) {
  switch (kind) {
    case planted::link_outside:
      return "a link to a file outside the station";
    case planted::fifo:
      return "a FIFO";
    case planted::directory:
      return "a directory";
  }
  return "";
}

void plant(planted kind, const std::string& path, const std::string& outside) {
  switch (kind) {
    case planted::link_outside:
      // A failed ASSERT returns from this function only; the calling test goes on.
      ASSERT_EQ(::symlink(outside.c_str(), path.c_str()), 0) << path;
      break;
    case planted::fifo:
      ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
      break;
    case planted::directory:
      ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path;
      break;
  }
}

void unplant(const std::string& path) {
  // lstat sees a link itself, so a dangling one is still found and removed.
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return;
  // A regular file now at this name matches neither branch and stays.
  if (S_ISDIR(st.st_mode)) {
    std::filesystem::remove_all(path);
  } else if (S_ISLNK(st.st_mode) || S_ISFIFO(st.st_mode)) {
    ::unlink(path.c_str());
  }
}

// The explicit chmod gives 0640 whatever the umask, the mode unchanged() expects.
outside_file::outside_file() {
  test_support::write_file(path, bytes);
  ::chmod(path.c_str(), 0640);
}

testing::AssertionResult outside_file::unchanged() const {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return testing::AssertionFailure() << "gone";
  // The mask drops the file type bits: 0100640 becomes 0640.
  if ((st.st_mode & 07777) != 0640 || st.st_uid != ::geteuid())
    return testing::AssertionFailure() << "mode or owner changed";
  if (test_support::read_file(path) != bytes) return testing::AssertionFailure() << "changed";
  return testing::AssertionSuccess();
}

}  // namespace e2e
