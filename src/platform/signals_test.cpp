#include "platform/signals.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace platform {
namespace {

sighandler_t handler_of(int signal) {
  struct sigaction now {};
  ::sigaction(signal, nullptr, &now);
  return now.sa_handler;
}

TEST(Signals, RecordedWhileTheGuardHoldsAndGivenBackAfter) {
  const sighandler_t before = ::signal(SIGTERM, SIG_DFL);
  ::signal(SIGHUP, SIG_IGN);  // as under nohup
  {
    const interruption_guard guard;
    EXPECT_EQ(interruption(), 0);
    EXPECT_EQ(handler_of(SIGHUP), SIG_IGN);
    EXPECT_EQ(handler_of(SIGXFSZ), SIG_IGN);
    ::raise(SIGTERM);
    ::raise(SIGINT);  // a second one does not take the first one's place
    EXPECT_EQ(interruption(), SIGTERM);
  }
  EXPECT_EQ(handler_of(SIGTERM), SIG_DFL);
  EXPECT_EQ(handler_of(SIGHUP), SIG_IGN);
  // Once the guard has gone, what it recorded is forgotten too.
  EXPECT_EQ(interruption(), 0);
  {
    // A guard that follows forgets what the one before recorded.
    const interruption_guard guard;
    EXPECT_EQ(interruption(), 0);
  }
  ::signal(SIGHUP, SIG_DFL);
  ::signal(SIGTERM, before);
}

TEST(Signals, EndingBySignalEndsTheProcessByIt) {
  EXPECT_EXIT(
      {
        sigset_t all;
        sigfillset(&all);
        ::sigprocmask(SIG_BLOCK, &all, nullptr);  // blocked, as a caller may leave it
        ::signal(SIGTERM, SIG_IGN);
        end_by_signal(SIGTERM);
      },
      testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
}  // namespace platform
