// The system calls the program makes on files and directories, as one table of plain
// function pointers. The file services of platform/ call each one through the table of the
// run's disk (`d.sys.openat(...)`), never the bare function, so that a test can put another
// entry in its place: a kernel without openat2, a file system without hard links, without
// renames that must not replace, or without locks, each an entry that answers with the
// system's error number for it.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>

struct open_how;

namespace platform {

/// One entry per system call; each takes and answers what the system's call does (-1 or
/// null with errno set on a failure). Calls that take variadic arguments in the C library
/// (openat, fcntl) take them here as one fixed argument.
struct system_calls {
  int (*openat)(int dir, const char* path, int flags, mode_t mode);
  long (*openat2)(int dir, const char* path, open_how* how, size_t size);
  int (*fstat)(int fd, struct stat* st);
  int (*fstatat)(int dir, const char* path, struct stat* st, int flags);
  ssize_t (*readlinkat)(int dir, const char* path, char* target, size_t size);
  ssize_t (*fgetxattr)(int fd, const char* name, void* value, size_t size);
  int (*faccessat)(int dir, const char* path, int mode, int flags);
  char* (*getcwd)(char* path, size_t size);
  int (*fcntl)(int fd, int command, int argument);
  int (*flock)(int fd, int operation);
  DIR* (*fdopendir)(int fd);
  dirent* (*readdir)(DIR* dir);
  ssize_t (*read)(int fd, void* data, size_t size);
  ssize_t (*pread)(int fd, void* data, size_t size, off_t offset);
  ssize_t (*write)(int fd, const void* data, size_t size);
  ssize_t (*pwrite)(int fd, const void* data, size_t size, off_t offset);
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*ftruncate)(int fd, off_t size);
  int (*fsync)(int fd);
  int (*sync_file_range)(int fd, off_t offset, off_t size, unsigned flags);
  int (*renameat)(int from_dir, const char* from, int to_dir, const char* to);
  int (*renameat2)(int from_dir, const char* from, int to_dir, const char* to, unsigned flags);
  int (*linkat)(int from_dir, const char* from, int to_dir, const char* to, int flags);
  int (*unlinkat)(int dir, const char* path, int flags);
  int (*fchown)(int fd, uid_t uid, gid_t gid);
  int (*fchmod)(int fd, mode_t mode);
};

/// The system's own calls: the table a run uses unless a test puts another entry in it.
system_calls linux_system_calls();

/// Entries that answer every call with `Error`, for a test to put in the table: openat2 with
/// ENOSYS is a kernel before Linux 5.6, linkat with EOPNOTSUPP a file system without hard
/// links (EPERM: under fs.protected_hardlinks), renameat2 with EINVAL one that cannot rename
/// without replacing (exFAT through FUSE), flock with ENOLCK one that cannot lock, readlinkat
/// with ENOENT a system without /proc; the looks (openat, fstat, fstatat) fail as a failing
/// disk would.
template <int Error>
long refused_openat2(int, const char*, open_how*, size_t) {
  errno = Error;
  return -1;
}
template <int Error>
int refused_linkat(int, const char*, int, const char*, int) {
  errno = Error;
  return -1;
}
template <int Error>
int refused_renameat2(int, const char*, int, const char*, unsigned) {
  errno = Error;
  return -1;
}
template <int Error>
int refused_flock(int, int) {
  errno = Error;
  return -1;
}
template <int Error>
int refused_openat(int, const char*, int, mode_t) {
  errno = Error;
  return -1;
}
template <int Error>
int refused_fstat(int, struct stat*) {
  errno = Error;
  return -1;
}
template <int Error>
int refused_fstatat(int, const char*, struct stat*, int) {
  errno = Error;
  return -1;
}
template <int Error>
ssize_t refused_readlinkat(int, const char*, char*, size_t) {
  errno = Error;
  return -1;
}

}  // namespace platform
