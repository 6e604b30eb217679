/*
 * Foretells from stat and access checks the error number a write would meet.
 */
#include "platform/write_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/disk.h"

namespace platform {

int directory_refuses(const std::string& dir) {
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return errno;
  return 0;
}

int entry_refuses_replacing(const std::string& path) {
  struct stat st;
  // lstat judges a symbolic link itself, so one to a directory is not EISDIR.
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  struct stat parent;
  if (::stat(parent_directory(path).c_str(), &parent) != 0) return errno;
  const uid_t me = ::geteuid();
  // Under the sticky bit, only root and the owners of file or directory may remove a name.
  if ((parent.st_mode & S_ISVTX) != 0 && me != 0 && st.st_uid != me && parent.st_uid != me)
    return EPERM;
  return 0;
}

}  // namespace platform
