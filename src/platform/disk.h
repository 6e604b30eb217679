// The narrow layer between the program and the Linux file services. Every open, read, write,
// link, rename, delete and sync of the program passes through here, so tests can make any one
// of them fail, or raise a signal just before it. Every failure keeps the system's answer
// (the error number) that the failing call gave. Each system call is made through the disk's
// table (`disk::sys`, system_calls.h), never the bare function, so that a test can put a
// kernel or file system without a service in its place, or an entry that acts as another
// process would at the moment of that call; the code here never asks whether a test is
// watching. Beside this file, the other file services of platform/ (directory listings and
// locks, temporaries and the clearing of their leftovers, the deletion of leftovers, the dry
// run's look at the places a run writes to) call these functions or the table for every such
// operation; the walk over a place (place_walk.h) counts each of its opens, stats, readlinks
// and ACL reads with `injected_fault`. So does every look whose yes or no steers the run
// (whether nothing stands at a name, whether a file is unchanged since it was read and the
// mark taken at its end for that, whether two directories are one, whether a directory is
// the current one, whether a temporary is still under its name, whether a leftover's name
// stands for a kept file, the program's own path): each is one operation of the seam, and a
// look that fails answers neither yes nor no but the system's answer, which its caller
// refuses on or takes the safe way. The looks at an open descriptor (its size, link count,
// owner, which file it is, the holes of a copy) are operations of the seam too, each failing
// with the system's answer, which its caller refuses on; only a file system without the looks
// at holes answers that all that follows is data. A descriptor's close stays outside the
// table: it comes after the file's last write and sync have answered, so it has nothing left
// to report, and Linux frees the descriptor whatever it answers, so a close is never retried
// or judged. The standard descriptors the process was given are no files of the run: the
// console's and standard error's writes, and the /dev/null that holds a closed one open, go
// through standard_streams.h.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/system_calls.h"

namespace platform {

/// The file services of one run: the table of system calls they make (`sys`, the system's
/// own unless a test puts another entry in it) and the count of operations. `fail_at`, when
/// not negative, names the ordinal (from 0, over all operations) of the one operation that
/// fails, with `fail_error` as the system's answer. `signal_at`, when not negative, names the
/// operation just before which the process raises `signal_number` at itself, as an
/// interruption from outside would arrive. Nothing else of a test is in here: a test that acts
/// as another process would, at a moment of the run, puts its own entry in `sys` for the call
/// made at that moment, which does the other process's deed and makes the call.
struct disk {
  system_calls sys = linux_system_calls();
  int64_t operations = 0;
  int64_t fail_at = -1;
  int fail_error = EIO;
  int64_t signal_at = -1;
  int signal_number = 0;
};

/// Counts an operation and says whether the fault seam makes it fail (errno is then set).
bool injected_fault(disk& d);

/// The outcome of a file service: success, or the system's error number.
struct sys_result {
  int error = 0;
  explicit operator bool() const { return error == 0; }
};

/// An open file descriptor, closed when the handle goes. An invalid handle keeps the error
/// number of the open that failed.
class file_handle {
 public:
  file_handle() = default;
  explicit file_handle(int fd) : fd_(fd), error_(fd < 0 ? errno : 0) {}
  static file_handle failed(int error);
  file_handle(file_handle&& other) noexcept : fd_(other.release()), error_(other.error_) {}
  file_handle& operator=(file_handle&& other) noexcept;
  file_handle(const file_handle&) = delete;
  file_handle& operator=(const file_handle&) = delete;
  ~file_handle();

  int fd() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int error() const { return error_; }
  int release();

 private:
  int fd_ = -1;
  int error_ = 0;
};

/// Mode bits and owner of a file, carried over to the file that replaces it. `error`: the
/// look at the file failed (other than for want of a file), and giving this owner fails with
/// it, rather than leave the new file with a mode and owner the old one never had.
struct file_owner {
  mode_t mode = 0666;
  uid_t uid = 0;
  gid_t gid = 0;
  bool known = false;
  int error = 0;
};

/// Which file a name or a descriptor stands for: its device and inode.
struct file_id {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const file_id&) const = default;
};

/// The status of an open file (fstat). One operation of the fault seam, as each look at an
/// open descriptor below is built on.
sys_result look_at_file(disk& d, const file_handle& f, struct stat& st);
/// Learns which file an open descriptor is. One operation of the fault seam.
sys_result identify(disk& d, const file_handle& f, file_id& id);

/// A directory the run opened, or the current directory (null). The services that take one
/// work on a name in it: the name is looked up in that very directory, never again along
/// the path it was opened by, so a directory swapped for a link on the way later is not
/// followed. A name with a slash is taken as a path from it (an absolute one as it is).
using dir_ref = const file_handle*;

/// The answer of a look whose yes or no steers the run: `yes`, or the system's answer
/// (`error`) when the look could not be made, and then `yes` means nothing.
struct look_answer {
  bool yes = false;
  int error = 0;
  bool looked() const { return error == 0; }
};

/// Whether the open directory is the current directory (same device and inode). One
/// operation of the fault seam.
look_answer is_current_directory(disk& d, const file_handle& dir);

/// Opens a file for reading, following a symbolic link. Only a regular file is opened: a
/// FIFO, a device or a directory at the name fails at once (EINVAL, EISDIR), without waiting
/// for another process.
file_handle open_for_reading(disk& d, const std::string& path);
/// Opens for reading the very file `id` that the program made at `path`, never another one
/// put at its name since: a symbolic link there fails (ELOOP) and is not followed, anything
/// that is no regular file fails as with `open_for_reading`, and any other regular file
/// fails with ESTALE.
file_handle open_own_file(disk& d, const std::string& path, const file_id& id);
/// Creates a new file, never through an existing name: a name already taken (by a file, a
/// directory or a symbolic link) fails with EEXIST.
file_handle create_exclusive(disk& d, const std::string& path, mode_t mode = 0600);
/// Opens a directory, to lock it or to bring its entries to stable storage.
file_handle open_directory(disk& d, const std::string& path);
file_handle open_directory_at(disk& d, dir_ref dir, const std::string& name);
/// Opens the directory at `resolved`, a path whose links were all followed already (as the
/// walk of `platform/place_walk.h` gives it), following no link at all on the way: a component
/// that has become a symbolic link since fails (ELOOP), as does anything but a directory at
/// the end (ENOTDIR); with `id`, only that very directory, the one the walk found (ESTALE for
/// another). Through openat2 where the kernel has it, else one component at a time.
file_handle open_directory_no_links(disk& d, const std::string& resolved,
                                    const file_id* id = nullptr);
/// Opens for reading the regular file `name` in `dir` without following a link there (ELOOP),
/// as `open_for_reading` does otherwise; with `id`, only that very file (ESTALE for another).
file_handle open_regular_at(disk& d, dir_ref dir, const std::string& name,
                            const file_id* id = nullptr);
/// Opens for appending the very file `id` that the run put at `name` in `dir`, without following
/// a link there (ELOOP); anything but a regular file fails as with `open_for_reading`, another
/// regular file with ESTALE.
file_handle open_own_for_appending_at(disk& d, dir_ref dir, const std::string& name,
                                      const file_id& id);
/// `create_exclusive` of the name `name` in `dir`.
file_handle create_exclusive_at(disk& d, dir_ref dir, const std::string& name, mode_t mode);

/// Reads up to `size` bytes; 0 at the end of the file, -1 on a read failure (errno set).
ptrdiff_t read_some(disk& d, const file_handle& f, char* data, size_t size);
/// Reads up to `size` bytes from `offset` on, leaving the file's position alone; 0 at the end
/// of the file, -1 on a read failure (errno set).
ptrdiff_t read_some_at(disk& d, const file_handle& f, char* data, size_t size, int64_t offset);
/// Writes all bytes or fails.
sys_result write_all(disk& d, const file_handle& f, const char* data, size_t size);
/// Writes all bytes at `offset`, leaving the file's position alone, or fails.
sys_result write_all_at(disk& d, const file_handle& f, const char* data, size_t size,
                        int64_t offset);
/// Makes the file `size` bytes long: what lies past it goes, and a longer file ends in a hole.
sys_result set_size(disk& d, const file_handle& f, int64_t size);
/// Brings the file's data to stable storage.
sys_result sync_file(disk& d, const file_handle& f);
/// Asks the kernel to start writing out `size` bytes of the file from `offset`, without
/// waiting, so that a later sync has less left to wait for. Only advice: not an operation of
/// the fault seam, and a file system that cannot take it loses nothing.
void start_writeback(disk& d, const file_handle& f, int64_t offset, int64_t size);

/// The size in bytes of the open file; -1 when the look fails (errno set). One operation of
/// the fault seam, as each look at an open descriptor below.
int64_t file_size(disk& d, const file_handle& f);
/// How many names (hard links) the open file has; -1 when the look fails (errno set).
int64_t link_count(disk& d, const file_handle& f);
/// Where the file's data goes on from `offset`, past a hole (bytes never written, which read
/// as zeros and take no disk blocks), in `data`: the offset of the next byte of data; -1 when
/// only a hole or nothing follows; `offset` itself where the file system has no such look
/// (EINVAL). Any other failure is the system's answer, and `data` is left alone. The file's
/// position stays as it was.
sys_result next_data(disk& d, const file_handle& f, int64_t offset, int64_t& data);
/// Where the next hole begins from `offset` (the file's end counts as one), in `hole`:
/// INT64_MAX where the file system has no such look, or `offset` lies at or past the end or in
/// a hole. Fails as `next_data`.
sys_result next_hole(disk& d, const file_handle& f, int64_t offset, int64_t& hole);
/// The directory that holds `path`: "." for a bare name.
std::string parent_directory(const std::string& path);
/// The last component of `path`: the name in its directory.
std::string base_name(const std::string& path);
/// `path` with its last component replaced by `name`: another name in the same directory.
std::string sibling_path(const std::string& path, const std::string& name);
/// Brings the directory entries of the directory holding `path` to stable storage. A file
/// system that cannot sync a directory counts as success.
sys_result sync_parent_directory(disk& d, const std::string& path);
/// Brings the entries of the open directory to stable storage, as `sync_parent_directory`.
sys_result sync_directory(disk& d, const file_handle& dir);

/// Gives the open file `f` the new name `name` in `dir` (which must not exist yet), through
/// /proc/self/fd: the very file held open, whatever its old name stands for by now. Where
/// /proc cannot give it (not mounted, or the file has no name left), EOPNOTSUPP: no second
/// name can be had, and `has_no_hard_links` says a copy must do.
sys_result link_open_file(disk& d, const file_handle& f, dir_ref dir, const std::string& name);
/// Whether a failed link means only that no second name can be had here: the file system
/// has no hard links, refuses them to this user, or the two names lie on different file
/// systems; a copy must do instead. A file that has as many names as its file system allows
/// (EMLINK) is no such case: it was given names no station gives it, and a copy of it could
/// be as large as the disk.
bool has_no_hard_links(int error);
/// Renames without ever replacing an existing target; fails across file systems. Where the
/// file system cannot rename that way (EINVAL), the target is looked for and the name
/// renamed when it is free, which holds as long as the caller has the directory locked.
sys_result rename_no_replace(disk& d, const std::string& from, const std::string& to);
sys_result rename_no_replace_at(disk& d, dir_ref from_dir, const std::string& from, dir_ref to_dir,
                                const std::string& to);
/// Renames, atomically replacing an existing target; fails across file systems.
sys_result rename_replacing_at(disk& d, dir_ref from_dir, const std::string& from, dir_ref to_dir,
                               const std::string& to);
/// `rename_replacing_at` of the file `id` that the program made at `from`, only while `from`
/// itself (not a link's target) still names that file, as looked at just before the rename:
/// ESTALE when another file stands there, the system's answer when nothing does.
sys_result rename_own_file(disk& d, const std::string& from, const file_id& id,
                           const std::string& to);
sys_result rename_own_file_at(disk& d, dir_ref from_dir, const std::string& from, const file_id& id,
                              dir_ref to_dir, const std::string& to);
/// Whether `name` in `dir` itself (not a link's target) names the file `id`: ESTALE when
/// another file stands there, the system's answer when nothing does. An operation of the seam.
sys_result names_file(disk& d, dir_ref dir, const std::string& name, const file_id& id);
/// Whether anything stands at `path` (a symbolic link looked at itself, never followed):
/// ENOENT when nothing does.
sys_result look_at(disk& d, const std::string& path);
/// Deletes a name (never a directory): a symbolic link goes, never its target.
sys_result remove_file(disk& d, const std::string& path);
sys_result remove_at(disk& d, dir_ref dir, const std::string& name);

/// The mode and owner of an open file, or of the regular file `name` in `dir` (nothing, a
/// symbolic link or anything else there gives an unknown owner). Each look is an operation of
/// the seam; a failed one gives an owner whose giving fails with the system's answer.
file_owner owner_of(disk& d, const file_handle& f);
file_owner owner_of_regular_at(disk& d, dir_ref dir, const std::string& name);
/// Gives the file the mode and, when running as root, the owner and group: one operation of the
/// seam (fchown, then fchmod). An owner whose look failed fails with its error.
sys_result apply_owner(disk& d, const file_handle& f, const file_owner& owner);

/// The state of a file read to its end and held open, so that a change made to it later
/// (lines appended by the station software) can be seen, with the count of bytes read.
/// `error`: the system's answer when the state could not be taken (`bytes_read` is then -1).
struct file_mark {
  struct stat at_end {};
  int64_t bytes_read = -1;
  int error = 0;
};

/// Takes the state of the open file as it stands now, when `bytes_read` bytes of it have
/// been read and the read gave the end of its data. One operation of the fault seam.
file_mark mark_end(disk& d, const file_handle& f, int64_t bytes_read);
/// Whether every byte the file had at `mark_end` was read, the open file still has that
/// size and modification time (to the nanosecond), and `path` still names that very file
/// (same device and inode): `yes` when unchanged. Nothing at `path` (ENOENT, ENOTDIR) is a
/// change; any other failure of the looks is no answer, with the system's error number. One
/// operation of the fault seam. Change time, link count and access time change with the run's
/// own link and reading, and are never compared.
look_answer unchanged(disk& d, const file_handle& f, const file_mark& mark,
                      const std::string& path);
/// `unchanged`, with the name looked up in `dir` without following a link there.
look_answer unchanged_at(disk& d, const file_handle& f, const file_mark& mark, dir_ref dir,
                         const std::string& name);
/// Whether nothing at all stands at `path`: false also when the look fails. An operation of
/// the fault seam.
bool names_nothing(disk& d, const std::string& path);

}  // namespace platform
