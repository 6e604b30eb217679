#include "platform/disk.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

bool injected_fault(disk& d, disk_op /*op*/) {
  const int64_t ordinal = d.operations++;
  if (ordinal != d.fail_at) return false;
  errno = EIO;
  return true;
}

file_handle& file_handle::operator=(file_handle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

file_handle::~file_handle() {
  if (fd_ >= 0) ::close(fd_);
}

int file_handle::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

static file_handle open_with(disk& d, const std::string& path, int flags, mode_t mode) {
  if (injected_fault(d, disk_op::open)) return file_handle();
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return file_handle(fd);
}

file_handle open_for_reading(disk& d, const std::string& path) {
  return open_with(d, path, O_RDONLY, 0);
}

file_handle open_for_writing(disk& d, const std::string& path, mode_t mode) {
  return open_with(d, path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}

file_handle create_exclusive(disk& d, const std::string& path, mode_t mode) {
  return open_with(d, path, O_WRONLY | O_CREAT | O_EXCL, mode);
}

ptrdiff_t read_some(disk& d, const file_handle& f, char* data, size_t size) {
  if (injected_fault(d, disk_op::read)) return -1;
  ssize_t n;
  do {
    n = ::read(f.fd(), data, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

bool write_all(disk& d, const file_handle& f, const char* data, size_t size) {
  if (injected_fault(d, disk_op::write)) return false;
  while (size > 0) {
    const ssize_t n = ::write(f.fd(), data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool sync_file(disk& d, const file_handle& f) {
  if (injected_fault(d, disk_op::sync)) return false;
  return ::fsync(f.fd()) == 0;
}

void start_writeback(const file_handle& f, int64_t offset, int64_t size) {
  ::sync_file_range(f.fd(), offset, size, SYNC_FILE_RANGE_WRITE);
}

static std::string parent_directory(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool sync_parent_directory(disk& d, const std::string& path) {
  if (injected_fault(d, disk_op::sync)) return false;
  const int fd = ::open(parent_directory(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const file_handle directory(fd);
  // Some file systems cannot sync a directory; their entries are as durable as they get.
  return ::fsync(directory.fd()) == 0 || errno == EINVAL || errno == EROFS;
}

bool rename_no_replace(disk& d, const std::string& from, const std::string& to) {
  if (injected_fault(d, disk_op::rename)) return false;
  if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without RENAME_NOREPLACE: a hard link never replaces its target either.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  if (::unlink(from.c_str()) != 0) {
    const int saved = errno;
    ::unlink(to.c_str());
    errno = saved;
    return false;
  }
  return true;
}

bool rename_replacing(disk& d, const std::string& from, const std::string& to) {
  if (injected_fault(d, disk_op::rename)) return false;
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool remove_file(disk& d, const std::string& path) {
  if (injected_fault(d, disk_op::remove)) return false;
  return ::unlink(path.c_str()) == 0;
}

static file_owner owner_from(const struct stat& st) {
  return file_owner{st.st_mode & 07777, st.st_uid, st.st_gid, true};
}

file_owner owner_of(const file_handle& f) {
  struct stat st;
  if (::fstat(f.fd(), &st) != 0) return file_owner{};
  return owner_from(st);
}

file_owner owner_of(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return file_owner{};
  return owner_from(st);
}

bool apply_owner(const file_handle& f, const file_owner& owner) {
  if (!owner.known) return true;
  if (::geteuid() == 0 && ::fchown(f.fd(), owner.uid, owner.gid) != 0) return false;
  // The mode goes last: a change of owner clears the set-id bits.
  return ::fchmod(f.fd(), owner.mode) == 0;
}

}  // namespace platform
