// One run per station at a time: an exclusive lock on a directory, held through an open
// descriptor of it, so that it goes when the run lets the descriptor go or the process ends
// (a run killed outright never leaves a stale lock).
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/disk.h"

namespace platform {

enum class lock_outcome {
  held,         // the lock is ours
  busy,         // another process holds it (EWOULDBLOCK)
  unsupported,  // the file system cannot lock (ENOLCK, EOPNOTSUPP): go on without it
  not_opened,   // the directory could not be opened
};

/// An exclusive lock on a directory, or why there is none (with the system's answer).
struct dir_lock {
  lock_outcome outcome = lock_outcome::not_opened;
  int error = 0;
  file_handle directory;  // held open while the lock is
  dev_t device = 0;
  ino_t inode = 0;
};

/// Opens the directory, learns which one it is and locks it without waiting (three
/// operations of the fault seam).
dir_lock lock_directory(disk& d, const std::string& host_dir);
/// Learns which directory `opened` is and locks it without waiting (two operations of the
/// fault seam); an invalid handle, or a directory whose look fails, gives `not_opened` with
/// its error.
dir_lock lock_open_directory(disk& d, file_handle opened);

/// Whether the directory at `host_dir` is the one already opened in `held` (same device and
/// inode, whatever the path text), opened as a place through the disk's table: `yes` when it
/// is, the system's answer when it cannot be looked at (never taken for another directory,
/// whose lock would then meet this run's own). One operation of the fault seam; none, and no,
/// when `held` has no directory open.
look_answer same_directory(disk& d, const dir_lock& held, const std::string& host_dir);

}  // namespace platform
