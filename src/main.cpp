// vaskel: maintenance of a packet-radio station's route file, HROUTE.SYS.
#include <unistd.h>

#include <new>
#include <optional>
#include <string_view>

#include "maintenance/run_driver.h"
#include "textio/console.h"
#include "textio/disk.h"
#include "textio/memory_reserve.h"

namespace {

// The out-of-memory message line, for when there is no console to show it.
void show_out_of_memory_directly() {
  const std::string_view line = "\nErrore allocazione memoria.\n";
  if (::write(STDOUT_FILENO, line.data(), line.size()) < 0) return;
}

}  // namespace

int main(int argc, char** argv) {
  if (!textio::hold_memory_reserve()) {
    show_out_of_memory_directly();
    return 1;
  }
  std::optional<textio::console> out;
  textio::disk disk;
  int exit_status = 1;
  try {
    out.emplace(textio::console::standard_output());
    textio::outcome<int> run = maintenance::run_driver(argc, argv, *out, disk);
    if (run.ok()) {
      exit_status = run.value();
    } else {
      textio::show(*out, run.error().message);
    }
  } catch (const std::bad_alloc&) {
    if (out) {
      textio::show_message_line(*out, "\nErrore allocazione memoria.");
    } else {
      show_out_of_memory_directly();
    }
  }
  if (out) textio::flush_console(*out);
  return exit_status;
}
