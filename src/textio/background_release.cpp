#include "textio/background_release.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

namespace textio {

namespace {

// The closing thread needs next to no stack; a small one keeps it within tight memory limits.
constexpr size_t kCloserStack = 64 << 10;

void* close_file(void* fd) {
  ::close(static_cast<int>(reinterpret_cast<intptr_t>(fd)));
  return nullptr;
}

}  // namespace

background_release::~background_release() {
  wait();
}

void background_release::wait() {
  if (running_) pthread_join(closer_, nullptr);
  running_ = false;
}

void background_release::close_later(file_handle f) {
  wait();
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return;
  pthread_attr_setstacksize(&attributes, kCloserStack);
  void* const fd = reinterpret_cast<void*>(intptr_t{f.fd()});
  running_ = pthread_create(&closer_, &attributes, close_file, fd) == 0;
  pthread_attr_destroy(&attributes);
  if (running_) f.release();
}

bool remove_file_in_background(disk& d, const std::string& path, background_release& release) {
  // A path-only handle: it opens no device and waits on no pipe, yet holds the file.
  file_handle held(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!remove_file(d, path)) return false;
  if (held.valid()) release.close_later(std::move(held));
  return true;
}

}  // namespace textio
