#include "platform/signals.h"

#include <signal.h>
#include <unistd.h>

#include <array>

namespace platform {

namespace {

constexpr std::array<int, 3> kInterruptions = {SIGINT, SIGTERM, SIGHUP};

// The type the language lets a signal handler store to; 0 can mean none because no signal has that
// number.
volatile sig_atomic_t recorded = 0;

// The handling each signal had before the guard, SIGXFSZ last.
std::array<struct sigaction, kInterruptions.size() + 1> found{};

extern "C" void record_interruption(int signal) {
  // A second signal while the run waits does not take the place of the first.
  if (recorded == 0) recorded = signal;
}

}  // namespace

interruption_guard::interruption_guard() {
  recorded = 0;
  struct sigaction catching {};
  catching.sa_handler = record_interruption;
  sigemptyset(&catching.sa_mask);
  // Holds the other interruptions back while the handler runs, so none can come between its test
  // and its store.
  for (const int s : kInterruptions) sigaddset(&catching.sa_mask, s);
  catching.sa_flags = SA_RESTART;
  for (size_t i = 0; i < kInterruptions.size(); ++i) {
    ::sigaction(kInterruptions[i], nullptr, &found[i]);
    if (found[i].sa_handler != SIG_IGN) ::sigaction(kInterruptions[i], &catching, nullptr);
  }
  struct sigaction ignoring {};
  ignoring.sa_handler = SIG_IGN;
  sigemptyset(&ignoring.sa_mask);
  ::sigaction(SIGXFSZ, &ignoring, &found.back());
}

interruption_guard::~interruption_guard() {
  for (size_t i = 0; i < kInterruptions.size(); ++i)
    ::sigaction(kInterruptions[i], &found[i], nullptr);
  ::sigaction(SIGXFSZ, &found.back(), nullptr);
  // What was recorded belonged to the guard's run: a later step outside any guard (a test
  // of one step, say) sees none.
  recorded = 0;
}

int interruption() {
  return recorded;
}

void ignore_broken_pipe() {
  ::signal(SIGPIPE, SIG_IGN);
}

void end_by_signal(int signal) {
  struct sigaction by_default {};
  by_default.sa_handler = SIG_DFL;
  sigemptyset(&by_default.sa_mask);
  ::sigaction(signal, &by_default, nullptr);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal);
  ::sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

}  // namespace platform
