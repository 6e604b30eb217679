/*
 * Forks the program onto a new pseudo-terminal, drains the master side until reading ends, then
 * reaps the child and reduces its wait status to one number.
 */
#include "e2e/terminal.h"

#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace e2e {

terminal_run run_on_terminal(const station& s, const std::vector<std::string>& args,
                             const std::string& locale, unsigned short columns) {
  std::vector<std::string> words{s.path("vaskel")};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers reach into `words`, which must stay unchanged until `execv`.
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  winsize size{};
  size.ws_row = 24;
  size.ws_col = columns;
  int master = -1;
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) throw std::runtime_error("forkpty failed");
  if (child == 0) {
    // `_exit` keeps the forked copy from running the test process's exit handlers; 120 marks a
    // failed `chdir`, 121 a failed `execv`.
    if (::chdir(s.fbb_dir().c_str()) != 0) ::_exit(120);
    ::setenv("VASKEL_DRIVE_C", s.root().c_str(), 1);
    ::setenv("LANG", locale.c_str(), 1);
    ::setenv("LC_ALL", locale.c_str(), 1);
    ::execv(VASKEL_BINARY, argv.data());
    ::_exit(121);
  }
  terminal_run result;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EIO once the program has closed the terminal
    result.screen.append(buffer, static_cast<size_t>(n));
  }
  // Waiting comes after the reading: a child blocked on a full terminal buffer would never end.
  int wait_status = 0;
  ::waitpid(child, &wait_status, 0);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ::close(master);
  // Death by signal 9 gives 137.
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  return result;
}

std::string on_terminal(const std::string& text) {
  std::string out;
  for (const char c : text) {
    // A CR already there stays, so "\r\n" becomes "\r\r\n".
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace e2e
