// vaskel: maintenance of a packet-radio station's route file, HROUTE.SYS.
#include "platform/disk.h"
#include "platform/signals.h"
#include "run/run_program.h"

int main(int argc, char** argv) {
  platform::disk disk;
  const run::program_end end = run::run_program(argc, argv, disk);
  // Ended by the signal's default action, so the caller sees the interruption.
  if (end.signal != 0) platform::end_by_signal(end.signal);
  return end.exit_status;
}
