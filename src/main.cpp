// vaskel: maintenance of a packet-radio station's route file, HROUTE.SYS.
#include "platform/disk.h"
#include "platform/signals.h"
#include "run/run_program.h"

int main(int argc, char** argv) {
  platform::disk disk;
  // The process ends right after: the route records' tables are left to its exit.
  const run::program_end end =
      run::run_program(argc, argv, disk, {}, {}, route::tables_at_end::left_to_exit);
  // Ended by the signal's default action, so the caller sees the interruption.
  if (end.signal != 0) platform::end_by_signal(end.signal);
  return end.exit_status;
}
