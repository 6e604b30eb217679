// vaskel: maintenance of a packet-radio station's route file, HROUTE.SYS.
#include <new>

#include "maintenance/run_driver.h"
#include "textio/console.h"
#include "textio/disk.h"

int main(int argc, char** argv) {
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
