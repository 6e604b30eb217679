// The narrow layer between the program and the Linux file services. Every open, read, write,
// rename, delete and sync of the program passes through here, so tests can make any one of
// them fail.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

enum class disk_op { open, read, write, rename, remove, sync };

/// The file services of one run. `fail_at`, when not negative, names the ordinal (from 0,
/// over all operations) of the one operation that fails, as the disk would make it fail.
struct disk {
  int64_t operations = 0;
  int64_t fail_at = -1;
};

/// Counts an operation and says whether the fault seam makes it fail.
bool injected_fault(disk& d, disk_op op);

/// An open file descriptor, closed when the handle goes.
class file_handle {
 public:
  file_handle() = default;
  explicit file_handle(int fd) : fd_(fd) {}
  file_handle(file_handle&& other) noexcept : fd_(other.release()) {}
  file_handle& operator=(file_handle&& other) noexcept;
  file_handle(const file_handle&) = delete;
  file_handle& operator=(const file_handle&) = delete;
  ~file_handle();

  int fd() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();

 private:
  int fd_ = -1;
};

/// Mode bits and owner of a file, carried over to the file that replaces it.
struct file_owner {
  mode_t mode = 0666;
  uid_t uid = 0;
  gid_t gid = 0;
  bool known = false;
};

/// Opens a file for reading. An invalid handle on failure.
file_handle open_for_reading(disk& d, const std::string& path);
/// Creates a file, or empties an existing one, for writing.
file_handle open_for_writing(disk& d, const std::string& path, mode_t mode = 0666);
/// Creates a file that must not exist yet.
file_handle create_exclusive(disk& d, const std::string& path, mode_t mode = 0600);

/// Reads up to `size` bytes; 0 at the end of the file, -1 on a read failure.
ptrdiff_t read_some(disk& d, const file_handle& f, char* data, size_t size);
/// Writes all bytes or fails.
bool write_all(disk& d, const file_handle& f, const char* data, size_t size);
/// Brings the file's data to stable storage.
bool sync_file(disk& d, const file_handle& f);
/// Asks the kernel to start writing out `size` bytes of the file from `offset`, without
/// waiting, so that a later sync has less left to wait for. Only advice: not an operation of
/// the fault seam, and a file system that cannot take it loses nothing.
void start_writeback(const file_handle& f, int64_t offset, int64_t size);
/// Brings the directory entries of the directory holding `path` to stable storage.
bool sync_parent_directory(disk& d, const std::string& path);

/// Renames without ever replacing an existing target; fails across file systems.
bool rename_no_replace(disk& d, const std::string& from, const std::string& to);
/// Renames, atomically replacing an existing target; fails across file systems.
bool rename_replacing(disk& d, const std::string& from, const std::string& to);
/// Deletes a file (never a directory).
bool remove_file(disk& d, const std::string& path);

/// The mode and owner of an open file, or of the file at a path.
file_owner owner_of(const file_handle& f);
file_owner owner_of(const std::string& path);
/// Gives the file the mode and, when running as root, the owner and group.
bool apply_owner(const file_handle& f, const file_owner& owner);

}  // namespace platform
