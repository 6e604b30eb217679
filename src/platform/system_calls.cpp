/*
 * Fills a table by value with the C library's functions, directly where the signature fits the
 * entry and through a captureless lambda where it does not.
 */
#include "platform/system_calls.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {

system_calls linux_system_calls() {
  // Starts each entry as null, so one added to the struct must also be set below before anything
  // calls it.
  system_calls sys{};
  sys.openat = [](int dir, const char* path, int flags, mode_t mode) {
    return ::openat(dir, path, flags, mode);
  };
  // syscall() turns the kernel's negative error number into -1 with errno set, as the other
  // entries answer.
  sys.openat2 = [](int dir, const char* path, open_how* how, size_t size) {
    return ::syscall(SYS_openat2, dir, path, how, size);
  };
  sys.fstat = ::fstat;
  sys.fstatat = ::fstatat;
  sys.readlinkat = ::readlinkat;
  sys.fgetxattr = ::fgetxattr;
  sys.faccessat = ::faccessat;
  sys.getcwd = ::getcwd;
  // Commands that take a pointer, such as F_SETLK, cannot pass through this int.
  sys.fcntl = [](int fd, int command, int argument) { return ::fcntl(fd, command, argument); };
  sys.flock = ::flock;
  sys.fdopendir = ::fdopendir;
  sys.readdir = ::readdir;
  sys.read = ::read;
  sys.pread = ::pread;
  sys.write = ::write;
  sys.pwrite = ::pwrite;
  sys.lseek = ::lseek;
  sys.ftruncate = ::ftruncate;
  sys.fsync = ::fsync;
  sys.sync_file_range = ::sync_file_range;
  sys.renameat = ::renameat;
  sys.renameat2 = [](int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
    // The long is 0 or -1 here, so narrowing it loses nothing.
    return static_cast<int>(::syscall(SYS_renameat2, from_dir, from, to_dir, to, flags));
  };
  sys.linkat = ::linkat;
  sys.unlinkat = ::unlinkat;
  sys.fchown = ::fchown;
  sys.fchmod = ::fchmod;
  return sys;
}

}  // namespace platform
