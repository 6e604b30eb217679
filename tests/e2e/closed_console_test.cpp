// A console nobody reads (a pipe whose reader has gone, as with "vaskel /S | head", or a
// standard output closed before the start, as "vaskel >&-") loses its text, but the run goes
// on to its end, and no console text ever lands in a file of the station.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "e2e/station.h"

namespace e2e {
namespace {

// Enough records for the console's progress text to fill its buffer during every phase.
std::string many_records() {
  std::string text;
  for (long i = 0; i < 5000; ++i) text += numbered_record(i);
  return text;
}

// Runs the program with /S after `prepare` has set up its standard descriptors in the child.
int run_with_console(const station& s, const std::function<void()>& prepare) {
  std::string argv0 = s.path("vaskel");
  std::string option = "/S";
  char* argv[] = {argv0.data(), option.data(), nullptr};
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGPIPE, SIG_DFL);  // as a shell starts a pipeline's commands
    prepare();
    if (::chdir(s.fbb_dir().c_str()) != 0) ::_exit(120);
    ::setenv("VASKEL_DRIVE_C", s.root().c_str(), 1);
    ::execv(VASKEL_BINARY, argv);
    ::_exit(121);
  }
  int wait_status = 0;
  ::waitpid(child, &wait_status, 0);
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

void expect_complete_run(const station& s, const std::string& input, int status) {
  EXPECT_EQ(status, 0) << (status > 128 ? "ended by a signal" : "");
  EXPECT_EQ(s.read("HROUTE.OLD"), dos(input));
  EXPECT_EQ(s.read("HROUTE.SYS").size(), dos(input).size());
  EXPECT_EQ(s.read("HROUTE.SYS").find("Scrivo"), std::string::npos);
  EXPECT_NE(s.read("VASKEL.RES").find("\r\nNumero record : 5000\r\n"), std::string::npos);
}

TEST(ClosedConsole, RunGoesOnWhenTheReaderHasGone) {
  const station s;
  const std::string input = many_records();
  s.write("HROUTE.SYS", dos(input));
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  ::close(pipe_fds[0]);  // the reader is gone before the program writes anything
  const int status = run_with_console(s, [&] {
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::close(pipe_fds[1]);
  });
  ::close(pipe_fds[1]);
  expect_complete_run(s, input, status);
}

TEST(ClosedConsole, ClosedStandardDescriptorsNeverBecomeStationFiles) {
  const std::vector<std::vector<int>> closed = {{STDOUT_FILENO},
                                                {STDOUT_FILENO, STDERR_FILENO},
                                                {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}};
  for (const std::vector<int>& fds : closed) {
    SCOPED_TRACE("closed: " + std::to_string(fds.front()) + " to " + std::to_string(fds.back()));
    const station s;
    const std::string input = many_records();
    s.write("HROUTE.SYS", dos(input));
    const int status = run_with_console(s, [&] {
      for (const int fd : fds) ::close(fd);
    });
    expect_complete_run(s, input, status);
  }
}

}  // namespace
}  // namespace e2e
