/*
 * Reads a terminal's width by ioctl, and passes window changes from the SIGWINCH handler to the
 * polling caller through one flag.
 */
#include "platform/window_size.h"

#include <signal.h>
#include <sys/ioctl.h>

#include <csignal>

namespace platform {

namespace {

volatile std::sig_atomic_t window_changed = 0;

void note_window_change(int) {
  window_changed = 1;
}

}  // namespace

int terminal_columns(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

void watch_window_size() {
  struct sigaction action {};
  action.sa_handler = note_window_change;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGWINCH, &action, nullptr);
}

bool window_size_changed() {
  if (window_changed == 0) return false;
  // However many signals came, one call reports them all; a later one sets the flag again.
  window_changed = 0;
  return true;
}

}  // namespace platform
