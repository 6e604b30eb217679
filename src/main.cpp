// vaskel: maintenance of a packet-radio station's route file, HROUTE.SYS.
#include <unistd.h>

#include <new>
#include <string_view>

#include "maintenance/run_driver.h"
#include "textio/console.h"
#include "textio/disk.h"

namespace {

constexpr std::string_view kOutOfMemory = "\nErrore allocazione memoria.\n";

textio::console* shown_to = nullptr;

// Memory that runs out ends the run at once with its message: what was shown so far goes
// out first. This holds even where no exception could be made any more (with so little
// memory that the runtime has none in reserve) and before the console exists.
[[noreturn]] void out_of_memory() {
  if (shown_to != nullptr) textio::flush_console(*shown_to);
  const char* p = kOutOfMemory.data();
  size_t left = kOutOfMemory.size();
  while (left > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, p, left);
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
  ::_exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  std::set_new_handler(out_of_memory);
  textio::console out = textio::console::standard_output();
  shown_to = &out;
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
  shown_to = nullptr;
  return exit_status;
}
