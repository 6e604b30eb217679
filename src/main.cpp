// vaskel: maintenance of a packet-radio station's route file, HROUTE.SYS.
#include <unistd.h>

#include <new>
#include <optional>
#include <string_view>

#include "console/console.h"
#include "platform/disk.h"
#include "platform/memory_reserve.h"
#include "run/run_driver.h"

namespace {

// The out-of-memory message line, for when there is no console to show it.
void show_out_of_memory_directly() {
  const std::string_view line = "\nErrore allocazione memoria.\n";
  if (::write(STDOUT_FILENO, line.data(), line.size()) < 0) return;
}

}  // namespace

int main(int argc, char** argv) {
  if (!platform::hold_memory_reserve()) {
    show_out_of_memory_directly();
    return 1;
  }
  std::optional<console::screen> out;
  platform::disk disk;
  int exit_status = 1;
  try {
    out.emplace(console::screen::standard_output());
    base::outcome<int> run = run::run_driver(argc, argv, *out, disk);
    if (run.ok()) {
      exit_status = run.value();
    } else {
      console::show(*out, run.error().message);
    }
  } catch (const std::bad_alloc&) {
    if (out) {
      console::show_message_line(*out, "\nErrore allocazione memoria.");
    } else {
      show_out_of_memory_directly();
    }
  }
  if (out) console::flush_console(*out);
  return exit_status;
}
