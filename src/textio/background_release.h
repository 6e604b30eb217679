// Deleting a large file has the kernel free its pages and blocks before the delete returns.
// When the file is held open across the delete, that work falls to the last close instead,
// and a thread of its own can do it while the run goes on.
#pragma once

#include <pthread.h>

#include <string>

#include "textio/disk.h"

namespace textio {

/// Where the storage of deleted files is given back, off the run's own line of work.
/// Going away waits until that is done.
class background_release {
 public:
  background_release() = default;
  background_release(const background_release&) = delete;
  background_release& operator=(const background_release&) = delete;
  ~background_release();

  /// Closes the file on a thread of its own, or here and now when no thread can be had.
  void close_later(file_handle f);

 private:
  void wait();

  pthread_t closer_{};
  bool running_ = false;
};

/// `remove_file`, one operation of the fault seam like it; the freeing of the file's
/// storage goes on in the background. A name that is no file of its own is deleted as
/// `remove_file` deletes it.
bool remove_file_in_background(disk& d, const std::string& path, background_release& release);

}  // namespace textio
