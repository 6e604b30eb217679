#include "run/run_program.h"

#include <unistd.h>

#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string_view>

#include "console/console.h"
#include "console/texts.h"
#include "platform/memory_reserve.h"
#include "run/run_driver.h"

namespace run {

namespace {

void write_directly(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

// An end that nothing caught. When memory ran out so far that not even the failure could be
// raised, the program still ends with the message and status of memory exhaustion; anything
// else is a fault of the program and says so on standard error, never as memory exhaustion
// and never with status 0.
[[noreturn]] void unexpected_end() {
  if (platform::memory_reserve_given_up()) {
    write_directly(STDOUT_FILENO, console::texts::out_of_memory);
  } else {
    write_directly(STDERR_FILENO, console::texts::internal_error);
  }
  ::_exit(1);
}

// "vaskel: HOST-PATH: REASON", or "vaskel: REASON" where no file is involved.
std::string system_answer(const base::failure& f) {
  std::string line = "vaskel: ";
  if (!f.host_path.empty()) line.append(f.host_path).append(": ");
  line.append(std::strerror(f.error_number)).append("\n");
  return line;
}

}  // namespace

program_end run_program(int argc, char** argv, platform::disk& d, const program_output& to) {
  std::set_terminate(unexpected_end);
  if (!platform::hold_memory_reserve()) {
    if (to.console != nullptr) {
      to.console->append(console::texts::out_of_memory);
    } else {
      write_directly(STDOUT_FILENO, console::texts::out_of_memory);
    }
    return {};
  }
  std::optional<console::screen> out;
  program_end end;
  try {
    out.emplace(to.console != nullptr ? console::screen(to.console)
                                      : console::screen::standard_output());
    base::outcome<int> ran = run_driver(argc, argv, *out, d);
    if (ran.ok()) {
      end.exit_status = ran.value();
    } else {
      const base::failure& f = ran.error();
      end.exit_status = f.exit_status;
      console::show(*out, f.message);
      std::string errors = f.standard_error;
      if (f.error_number != 0) errors += system_answer(f);
      if (!errors.empty()) {
        console::end_on_new_line(*out);
        console::flush_console(*out);
        if (to.errors != nullptr) {
          to.errors->append(errors);
        } else {
          write_directly(STDERR_FILENO, errors);
        }
      }
    }
    console::end_on_new_line(*out);
  } catch (const std::bad_alloc&) {
    if (out) {
      console::show(*out, console::texts::out_of_memory);
    } else if (to.console != nullptr) {
      to.console->append(console::texts::out_of_memory);
    } else {
      write_directly(STDOUT_FILENO, console::texts::out_of_memory);
    }
  }
  if (out) console::flush_console(*out);
  return end;
}

}  // namespace run
