#include "platform/dir_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

namespace platform {

dir_lock lock_directory(disk& d, const std::string& host_dir) {
  return lock_open_directory(d, open_directory(d, host_dir));
}

dir_lock lock_open_directory(disk& d, file_handle opened) {
  dir_lock lock;
  lock.directory = std::move(opened);
  if (!lock.directory.valid()) {
    lock.error = lock.directory.error();
    return lock;
  }
  // Which directory it is, for `same_directory`: without it, this directory would be taken
  // for another.
  struct stat st;
  if (const sys_result looked = look_at_file(d, lock.directory, st); !looked) {
    lock.error = looked.error;
    return lock;
  }
  lock.device = st.st_dev;
  lock.inode = st.st_ino;
  int locked = -1;
  if (!injected_fault(d)) {
    do {
      locked = d.sys.flock(lock.directory.fd(), LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
  }
  if (locked == 0) {
    lock.outcome = lock_outcome::held;
    return lock;
  }
  lock.error = errno;
  // Only a lock held elsewhere means busy; any other refusal is a file system that cannot
  // lock this directory.
  lock.outcome = errno == EWOULDBLOCK ? lock_outcome::busy : lock_outcome::unsupported;
  return lock;
}

look_answer same_directory(disk& d, const dir_lock& held, const std::string& host_dir) {
  if (!held.directory.valid()) return {};
  if (injected_fault(d)) return look_answer{.error = errno};
  int fd;
  do {
    fd = d.sys.openat(AT_FDCWD, host_dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
  } while (fd < 0 && errno == EINTR);
  const file_handle place(fd);
  if (!place.valid()) return look_answer{.error = place.error()};
  struct stat st;
  if (d.sys.fstat(place.fd(), &st) != 0) return look_answer{.error = errno};
  return look_answer{.yes = st.st_dev == held.device && st.st_ino == held.inode};
}

}  // namespace platform
