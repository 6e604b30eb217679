#include "platform/disk.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/openat2.h>
#include <signal.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

// The counter advances on each call, so an ordinal depends on the exact order of operations: with
// fail_at 2, the third call returns true and leaves fail_error in errno. Signal and failure may
// share an ordinal, the signal coming first. The default of -1 matches no ordinal, as counting
// starts at 0.
bool injected_fault(disk& d) {
  const int64_t ordinal = d.operations++;
  if (ordinal == d.signal_at && d.signal_number != 0) ::raise(d.signal_number);
  if (ordinal != d.fail_at) return false;
  errno = d.fail_error;
  return true;
}

namespace {

// Must directly follow the call it judges: errno is read here, and another call in between could
// change it.
sys_result answer(bool ok) {
  return sys_result{ok ? 0 : errno};
}

// AT_FDCWD makes the *at calls look relative names up from the current directory. An invalid
// handle gives -1 instead, so a relative name then fails with EBADF.
int at(dir_ref dir) {
  return dir == nullptr ? AT_FDCWD : dir->fd();
}

int open_retrying_at(const system_calls& sys, dir_ref dir, const char* path, int flags,
                     mode_t mode) {
  int fd;
  do {
    fd = sys.openat(at(dir), path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Which file the open descriptor is, looked at through `sys`: part of the operation that asks.
sys_result identified(const system_calls& sys, const file_handle& f, file_id& id) {
  struct stat st;
  if (sys.fstat(f.fd(), &st) != 0) return sys_result{errno};
  id = file_id{st.st_dev, st.st_ino};
  return {};
}

// Whether `name` in `dir` itself names the file `id`, looked at through `sys`.
sys_result named_file(const system_calls& sys, dir_ref dir, const std::string& name,
                      const file_id& id) {
  struct stat st;
  if (sys.fstatat(at(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return sys_result{errno};
  if (!(file_id{st.st_dev, st.st_ino} == id)) return sys_result{ESTALE};
  return {};
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

look_answer is_current_directory(disk& d, const file_handle& dir) {
  if (injected_fault(d)) return look_answer{.error = errno};
  struct stat opened;
  struct stat here;
  if (d.sys.fstat(dir.fd(), &opened) != 0 || d.sys.fstatat(AT_FDCWD, ".", &here, 0) != 0)
    return look_answer{.error = errno};
  return look_answer{.yes = same_file(opened, here)};
}

file_handle file_handle::failed(int error) {
  file_handle f;
  f.error_ = error;
  return f;
}

// Closes the descriptor held so far before taking the other's, so assigning does not leak one. The
// other handle is left with -1 and closes nothing. Without the self check, a self-move would close
// the descriptor it is meant to keep.
file_handle& file_handle::operator=(file_handle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    error_ = other.error_;
    fd_ = other.release();
  }
  return *this;
}

file_handle::~file_handle() {
  if (fd_ >= 0) ::close(fd_);
}

// Gives up ownership: whoever takes the descriptor must close it, and the destructor then does
// nothing.
int file_handle::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

sys_result look_at_file(disk& d, const file_handle& f, struct stat& st) {
  if (injected_fault(d) || d.sys.fstat(f.fd(), &st) != 0) return sys_result{errno};
  return {};
}

sys_result identify(disk& d, const file_handle& f, file_id& id) {
  struct stat st;
  if (const sys_result looked = look_at_file(d, f, st); !looked) return looked;
  id = file_id{st.st_dev, st.st_ino};
  return {};
}

namespace {

// Opens a regular file for reading (or as `extra` says), with `extra` open flags; with `id`,
// only that very file.
file_handle open_regular(disk& d, dir_ref dir, const std::string& path, int extra,
                         const file_id* id) {
  if (injected_fault(d)) return file_handle::failed(errno);
  // Without blocking, so that a FIFO is not waited on; the blocking mode comes back once the
  // file is known to be a regular one.
  file_handle f(open_retrying_at(d.sys, dir, path.c_str(), O_NONBLOCK | O_NOCTTY | extra, 0));
  if (!f.valid()) return f;
  struct stat st;
  if (d.sys.fstat(f.fd(), &st) != 0) return file_handle::failed(errno);
  if (!S_ISREG(st.st_mode)) return file_handle::failed(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  if (id != nullptr && !(file_id{st.st_dev, st.st_ino} == *id)) return file_handle::failed(ESTALE);
  // Of the status flags only O_NONBLOCK (and O_APPEND) were set: the blocking mode comes back.
  if (d.sys.fcntl(f.fd(), F_SETFL, extra & O_APPEND) != 0) return file_handle::failed(errno);
  return f;
}

}  // namespace

file_handle open_for_reading(disk& d, const std::string& path) {
  return open_regular(d, nullptr, path, O_RDONLY, nullptr);
}

file_handle open_own_file(disk& d, const std::string& path, const file_id& id) {
  return open_regular(d, nullptr, path, O_RDONLY | O_NOFOLLOW, &id);
}

file_handle open_regular_at(disk& d, dir_ref dir, const std::string& name, const file_id* id) {
  return open_regular(d, dir, name, O_RDONLY | O_NOFOLLOW, id);
}

file_handle open_own_for_appending_at(disk& d, dir_ref dir, const std::string& name,
                                      const file_id& id) {
  return open_regular(d, dir, name, O_WRONLY | O_APPEND | O_NOFOLLOW, &id);
}

file_handle create_exclusive(disk& d, const std::string& path, mode_t mode) {
  return create_exclusive_at(d, nullptr, path, mode);
}

file_handle create_exclusive_at(disk& d, dir_ref dir, const std::string& name, mode_t mode) {
  if (injected_fault(d)) return file_handle::failed(errno);
  return file_handle(open_retrying_at(d.sys, dir, name.c_str(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, mode));
}

file_handle open_directory(disk& d, const std::string& path) {
  return open_directory_at(d, nullptr, path);
}

file_handle open_directory_at(disk& d, dir_ref dir, const std::string& name) {
  if (injected_fault(d)) return file_handle::failed(errno);
  return file_handle(
      open_retrying_at(d.sys, dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOCTTY, 0));
}

namespace {

// O_CLOEXEC is named here because the openat2 call does not go through open_retrying_at.
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC;

// The kernel's own walk that follows no link; ENOSYS (or EPERM under a filter that hides
// it) where the kernel lacks it.
int open_without_links_at_once(const system_calls& sys, const std::string& path) {
  struct open_how how {};
  how.flags = kDirectoryFlags;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  long fd;
  do {
    fd = sys.openat2(AT_FDCWD, path.c_str(), &how, sizeof how);
  } while (fd < 0 && errno == EINTR);
  return static_cast<int>(fd);
}

// The same walk one component at a time, each opened from the one before without following
// a link.
file_handle open_without_links_by_steps(const system_calls& sys, const std::string& path) {
  file_handle here(
      open_retrying_at(sys, nullptr, path.starts_with('/') ? "/" : ".", kDirectoryFlags, 0));
  for (size_t start = 0; here.valid() && start < path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string component = path.substr(start, end - start);
    start = end + 1;
    if (component.empty() || component == ".") continue;
    const file_handle* from = &here;
    const int fd = open_retrying_at(sys, from, component.c_str(), kDirectoryFlags | O_NOFOLLOW, 0);
    // A link is refused as the kernel's own walk refuses it, not as a file that is no
    // directory.
    if (fd < 0) {
      const int error = errno;
      struct stat st;
      const bool link = error == ENOTDIR &&
                        sys.fstatat(here.fd(), component.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISLNK(st.st_mode);
      return file_handle::failed(link ? ELOOP : error);
    }
    here = file_handle(fd);
  }
  return here;
}

}  // namespace

namespace {

file_handle opened_without_links(disk& d, const std::string& resolved) {
  const int fd = open_without_links_at_once(d.sys, resolved);
  if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return file_handle(fd);
  return open_without_links_by_steps(d.sys, resolved);
}

}  // namespace

file_handle open_directory_no_links(disk& d, const std::string& resolved, const file_id* id) {
  if (injected_fault(d)) return file_handle::failed(errno);
  file_handle dir = opened_without_links(d, resolved);
  file_id found;
  if (dir.valid() && id != nullptr) {
    if (const sys_result known = identified(d.sys, dir, found); !known)
      return file_handle::failed(known.error);
    if (!(found == *id)) return file_handle::failed(ESTALE);
  }
  return dir;
}

ptrdiff_t read_some(disk& d, const file_handle& f, char* data, size_t size) {
  if (injected_fault(d)) return -1;
  ssize_t n;
  do {
    n = d.sys.read(f.fd(), data, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

ptrdiff_t read_some_at(disk& d, const file_handle& f, char* data, size_t size, int64_t offset) {
  if (injected_fault(d)) return -1;
  ssize_t n;
  do {
    n = d.sys.pread(f.fd(), data, size, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  return n;
}

sys_result write_all(disk& d, const file_handle& f, const char* data, size_t size) {
  if (injected_fault(d)) return sys_result{errno};
  while (size > 0) {
    const ssize_t n = d.sys.write(f.fd(), data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return sys_result{errno};
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return {};
}

sys_result write_all_at(disk& d, const file_handle& f, const char* data, size_t size,
                        int64_t offset) {
  if (injected_fault(d)) return sys_result{errno};
  while (size > 0) {
    const ssize_t n = d.sys.pwrite(f.fd(), data, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return sys_result{errno};
    }
    data += n;
    offset += n;
    size -= static_cast<size_t>(n);
  }
  return {};
}

sys_result set_size(disk& d, const file_handle& f, int64_t size) {
  if (injected_fault(d)) return sys_result{errno};
  int result;
  do {
    result = d.sys.ftruncate(f.fd(), static_cast<off_t>(size));
  } while (result != 0 && errno == EINTR);
  return answer(result == 0);
}

sys_result sync_file(disk& d, const file_handle& f) {
  if (injected_fault(d)) return sys_result{errno};
  return answer(d.sys.fsync(f.fd()) == 0);
}

int64_t file_size(disk& d, const file_handle& f) {
  struct stat st;
  return look_at_file(d, f, st) ? st.st_size : -1;
}

int64_t link_count(disk& d, const file_handle& f) {
  struct stat st;
  return look_at_file(d, f, st) ? static_cast<int64_t>(st.st_nlink) : -1;
}

namespace {

// lseek's SEEK_DATA or SEEK_HOLE from `offset`, with the descriptor's position as it was: the
// offset found, ENXIO when none follows, or the system's answer. A position that cannot be put
// back fails too, so that no later read of the descriptor starts elsewhere unawares.
sys_result seek_keeping_position(disk& d, const file_handle& f, int64_t offset, int whence,
                                 int64_t& found) {
  if (injected_fault(d)) return sys_result{errno};
  const off_t position = d.sys.lseek(f.fd(), 0, SEEK_CUR);
  if (position < 0) return sys_result{errno};
  const off_t at = d.sys.lseek(f.fd(), static_cast<off_t>(offset), whence);
  const int error = at < 0 ? errno : 0;
  if (d.sys.lseek(f.fd(), position, SEEK_SET) < 0) return sys_result{errno};
  found = at;
  return sys_result{error};
}

}  // namespace

sys_result next_data(disk& d, const file_handle& f, int64_t offset, int64_t& data) {
  int64_t found = -1;
  const sys_result r = seek_keeping_position(d, f, offset, SEEK_DATA, found);
  if (r) {
    data = found;
  } else if (r.error == ENXIO) {
    data = -1;
  } else if (r.error == EINVAL) {
    data = offset;  // the file system has no such look: all that follows counts as data
  } else {
    return r;
  }
  return {};
}

sys_result next_hole(disk& d, const file_handle& f, int64_t offset, int64_t& hole) {
  int64_t found = -1;
  const sys_result r = seek_keeping_position(d, f, offset, SEEK_HOLE, found);
  if (!r && r.error != ENXIO && r.error != EINVAL) return r;
  hole = r && found > offset ? found : INT64_MAX;
  return {};
}

void start_writeback(disk& d, const file_handle& f, int64_t offset, int64_t size) {
  d.sys.sync_file_range(f.fd(), offset, size, SYNC_FILE_RANGE_WRITE);
}

// Works on the text alone: "a/b" gives "a", "/b" gives "/" rather than an empty string, and "a/b/"
// gives "a/b", as a trailing slash counts.
std::string parent_directory(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A path that ends in a slash gives an empty name.
std::string base_name(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Keeps the slash, so the root needs no case of its own: "/a" with "b" gives "/b".
std::string sibling_path(const std::string& path, const std::string& name) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
}

// Two operations of the seam: opening the directory, then syncing it.
sys_result sync_parent_directory(disk& d, const std::string& path) {
  const file_handle directory = open_directory(d, parent_directory(path));
  if (!directory.valid()) return sys_result{directory.error()};
  return sync_directory(d, directory);
}

sys_result sync_directory(disk& d, const file_handle& dir) {
  if (injected_fault(d)) return sys_result{errno};
  // Some file systems cannot sync a directory; their entries are as durable as they get.
  if (d.sys.fsync(dir.fd()) == 0 || errno == EINVAL || errno == EROFS) return {};
  return sys_result{errno};
}

sys_result link_open_file(disk& d, const file_handle& f, dir_ref dir, const std::string& name) {
  if (injected_fault(d)) return sys_result{errno};
  const std::string held = "/proc/self/fd/" + std::to_string(f.fd());
  if (d.sys.linkat(AT_FDCWD, held.c_str(), at(dir), name.c_str(), AT_SYMLINK_FOLLOW) == 0)
    return {};
  // No /proc, or a file without a name left to link from: only a copy can be had.
  if (errno == ENOENT) return sys_result{EOPNOTSUPP};
  return sys_result{errno};
}

bool has_no_hard_links(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == EXDEV;
}

sys_result rename_no_replace(disk& d, const std::string& from, const std::string& to) {
  return rename_no_replace_at(d, nullptr, from, nullptr, to);
}

sys_result rename_no_replace_at(disk& d, dir_ref from_dir, const std::string& from, dir_ref to_dir,
                                const std::string& to) {
  if (injected_fault(d)) return sys_result{errno};
  if (d.sys.renameat2(at(from_dir), from.c_str(), at(to_dir), to.c_str(), RENAME_NOREPLACE) == 0)
    return {};
  if (errno != EINVAL && errno != ENOSYS) return sys_result{errno};
  // A file system that cannot rename without replacing (nor link, as exFAT): the target is
  // looked for first, and the directory's lock keeps other runs out in between.
  struct stat st;
  if (d.sys.fstatat(at(to_dir), to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
    return sys_result{EEXIST};
  if (errno != ENOENT) return sys_result{errno};
  if (injected_fault(d)) return sys_result{errno};
  return answer(d.sys.renameat(at(from_dir), from.c_str(), at(to_dir), to.c_str()) == 0);
}

sys_result rename_replacing_at(disk& d, dir_ref from_dir, const std::string& from, dir_ref to_dir,
                               const std::string& to) {
  if (injected_fault(d)) return sys_result{errno};
  return answer(d.sys.renameat(at(from_dir), from.c_str(), at(to_dir), to.c_str()) == 0);
}

sys_result rename_own_file(disk& d, const std::string& from, const file_id& id,
                           const std::string& to) {
  return rename_own_file_at(d, nullptr, from, id, nullptr, to);
}

sys_result rename_own_file_at(disk& d, dir_ref from_dir, const std::string& from, const file_id& id,
                              dir_ref to_dir, const std::string& to) {
  if (injected_fault(d)) return sys_result{errno};
  // Looked at as late as it can be: just before the rename itself.
  if (const sys_result named = named_file(d.sys, from_dir, from, id); !named) return named;
  return answer(d.sys.renameat(at(from_dir), from.c_str(), at(to_dir), to.c_str()) == 0);
}

sys_result names_file(disk& d, dir_ref dir, const std::string& name, const file_id& id) {
  if (injected_fault(d)) return sys_result{errno};
  return named_file(d.sys, dir, name, id);
}

sys_result look_at(disk& d, const std::string& path) {
  if (injected_fault(d)) return sys_result{errno};
  struct stat st;
  return answer(d.sys.fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0);
}

sys_result remove_file(disk& d, const std::string& path) {
  return remove_at(d, nullptr, path);
}

sys_result remove_at(disk& d, dir_ref dir, const std::string& name) {
  if (injected_fault(d)) return sys_result{errno};
  return answer(d.sys.unlinkat(at(dir), name.c_str(), 0) == 0);
}

static file_owner owner_from(const struct stat& st) {
  // The mask keeps the permission, set-id and sticky bits and drops the file type: 0100644 becomes
  // 0644.
  return file_owner{st.st_mode & 07777, st.st_uid, st.st_gid, true};
}

file_owner owner_of(disk& d, const file_handle& f) {
  struct stat st;
  if (const sys_result looked = look_at_file(d, f, st); !looked)
    return file_owner{.error = looked.error};
  return owner_from(st);
}

file_owner owner_of_regular_at(disk& d, dir_ref dir, const std::string& name) {
  if (injected_fault(d)) return file_owner{.error = errno};
  struct stat st;
  if (d.sys.fstatat(at(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? file_owner{} : file_owner{.error = errno};
  if (!S_ISREG(st.st_mode)) return file_owner{};
  return owner_from(st);
}

sys_result apply_owner(disk& d, const file_handle& f, const file_owner& owner) {
  if (owner.error != 0) return sys_result{owner.error};
  if (!owner.known) return {};
  if (injected_fault(d)) return sys_result{errno};
  if (::geteuid() == 0 && d.sys.fchown(f.fd(), owner.uid, owner.gid) != 0) return sys_result{errno};
  // The mode goes last: a change of owner clears the set-id bits.
  return answer(d.sys.fchmod(f.fd(), owner.mode) == 0);
}

file_mark mark_end(disk& d, const file_handle& f, int64_t bytes_read) {
  file_mark mark;
  if (const sys_result looked = look_at_file(d, f, mark.at_end); !looked) {
    mark.error = looked.error;
    return mark;
  }
  mark.bytes_read = bytes_read;
  return mark;
}

namespace {

look_answer unchanged_named(disk& d, const file_handle& f, const file_mark& mark, dir_ref dir,
                            const std::string& name, int lookup) {
  if (injected_fault(d)) return look_answer{.error = errno};
  // A mark that could not be taken tells nothing; bytes the file had when its end was read
  // but the reader never took are a change.
  if (mark.error != 0) return look_answer{.error = mark.error};
  if (mark.bytes_read < 0 || mark.bytes_read != mark.at_end.st_size) return look_answer{};
  struct stat now;
  struct stat named;
  if (d.sys.fstat(f.fd(), &now) != 0) return look_answer{.error = errno};
  if (d.sys.fstatat(at(dir), name.c_str(), &named, lookup) != 0) {
    // Nothing at the name: it no longer names the file read. Any other failure tells nothing.
    if (errno == ENOENT || errno == ENOTDIR) return look_answer{};
    return look_answer{.error = errno};
  }
  const struct stat& then = mark.at_end;
  return look_answer{.yes = now.st_size == then.st_size &&
                            now.st_mtim.tv_sec == then.st_mtim.tv_sec &&
                            now.st_mtim.tv_nsec == then.st_mtim.tv_nsec && same_file(named, now)};
}

}  // namespace

look_answer unchanged(disk& d, const file_handle& f, const file_mark& mark,
                      const std::string& path) {
  return unchanged_named(d, f, mark, nullptr, path, 0);
}

look_answer unchanged_at(disk& d, const file_handle& f, const file_mark& mark, dir_ref dir,
                         const std::string& name) {
  return unchanged_named(d, f, mark, dir, name, AT_SYMLINK_NOFOLLOW);
}

bool names_nothing(disk& d, const std::string& path) {
  struct stat st;
  // A look that fails says something may stand there: the caller's read of it then fails
  // with its own answer, or finds the file.
  if (injected_fault(d)) return false;
  return d.sys.fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

}  // namespace platform
