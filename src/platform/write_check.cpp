#include "platform/write_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

// The directory at `path` opened as a place only (nothing read, no right needed on it).
file_handle place_of_directory(const disk& d, const std::string& path) {
  int fd;
  do {
    fd = d.sys.openat(AT_FDCWD, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
  } while (fd < 0 && errno == EINTR);
  return file_handle(fd);
}

}  // namespace

int directory_refuses(disk& d, const std::string& dir) {
  if (injected_fault(d)) return errno;
  const file_handle place = place_of_directory(d, dir);
  if (!place.valid()) return place.error();
  if (d.sys.faccessat(place.fd(), ".", W_OK | X_OK, AT_EACCESS) != 0) return errno;
  return 0;
}

int entry_refuses_replacing(disk& d, const std::string& path) {
  if (injected_fault(d)) return errno;
  const file_handle parent = place_of_directory(d, parent_directory(path));
  // A directory on the way that is missing leaves the name free, as a missing name does.
  if (!parent.valid()) return parent.error() == ENOENT ? 0 : parent.error();
  struct stat st;
  if (d.sys.fstatat(parent.fd(), base_name(path).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? 0 : errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  struct stat held;
  if (d.sys.fstat(parent.fd(), &held) != 0) return errno;
  const uid_t me = ::geteuid();
  if ((held.st_mode & S_ISVTX) != 0 && me != 0 && st.st_uid != me && held.st_uid != me)
    return EPERM;
  return 0;
}

}  // namespace platform
