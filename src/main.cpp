// vaskel: maintenance of a packet-radio station's route file, HROUTE.SYS.
#include <signal.h>

#include "platform/disk.h"
#include "run/run_program.h"

int main(int argc, char** argv) {
  platform::disk disk;
  const run::program_end end = run::run_program(argc, argv, disk);
  if (end.signal != 0) {
    // Ended by the signal's default action, so the caller sees the interruption.
    ::signal(end.signal, SIG_DFL);
    ::raise(end.signal);
  }
  return end.exit_status;
}
