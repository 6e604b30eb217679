// vaskel: maintenance of a packet-radio station's route file, HROUTE.SYS.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <new>

#include "maintenance/run_driver.h"
#include "textio/console.h"
#include "textio/disk.h"

namespace {

// The console must never stop or divert the run. A console whose reader has gone makes a
// write fail instead of ending the program (which could end it between the rename to
// HROUTE.OLD and the new route file). A standard descriptor that is not open is held on
// /dev/null, so that no file of the run is opened on it and receives the console's text.
void prepare_console() {
  ::signal(SIGPIPE, SIG_IGN);
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) continue;
    const int held = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (held != -1 && held != fd) {
      ::dup2(held, fd);
      ::close(held);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  prepare_console();
  textio::console out = textio::console::standard_output();
  textio::disk disk;
  int exit_status = 1;
  try {
    textio::outcome<int> run = maintenance::run_driver(argc, argv, out, disk);
    if (run.ok()) {
      exit_status = run.value();
    } else {
      textio::show(out, run.error().message);
    }
  } catch (const std::bad_alloc&) {
    textio::show_message_line(out, "\nErrore allocazione memoria.");
  }
  textio::flush_console(out);
  return exit_status;
}
