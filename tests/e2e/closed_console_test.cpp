// A console nobody reads any more (a pipe whose reader has gone, as with "vaskel /S | head")
// loses its text, but the run goes on to its end: the route file is never left half done
// because the console went away.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "e2e/station.h"

namespace e2e {
namespace {

TEST(ClosedConsole, RunGoesOnWhenNobodyReadsTheConsole) {
  const station s;
  std::string input;
  for (int i = 0; i < 3000; ++i) {  // enough progress text to fill the console's buffer
    std::string call = "Q1";
    for (int rest = i, k = 0; k < 3; ++k, rest /= 26) call += static_cast<char>('A' + rest % 26);
    input += "X " + call + " = " + call + ".QA.QB\n";
  }
  s.write("HROUTE.SYS", dos(input));

  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  ::close(pipe_fds[0]);  // the reader is gone before the program writes anything
  std::string argv0 = s.path("vaskel");
  std::string option = "/S";
  char* argv[] = {argv0.data(), option.data(), nullptr};
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGPIPE, SIG_DFL);  // as a shell starts a pipeline's commands
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::close(pipe_fds[1]);
    if (::chdir(s.fbb_dir().c_str()) != 0) ::_exit(120);
    ::setenv("VASKEL_DRIVE_C", s.root().c_str(), 1);
    ::execv(VASKEL_BINARY, argv);
    ::_exit(121);
  }
  ::close(pipe_fds[1]);
  int wait_status = 0;
  ::waitpid(child, &wait_status, 0);
  ASSERT_TRUE(WIFEXITED(wait_status)) << "ended by signal " << WTERMSIG(wait_status);
  EXPECT_EQ(WEXITSTATUS(wait_status), 0);
  EXPECT_EQ(s.read("HROUTE.OLD"), dos(input));
  EXPECT_EQ(s.read("HROUTE.SYS").size(), dos(input).size());
  EXPECT_TRUE(test_support::file_exists(s.path("VASKEL.RES")));
}

}  // namespace
}  // namespace e2e
