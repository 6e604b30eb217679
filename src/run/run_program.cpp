#include "run/run_program.h"

#include <cerrno>
#include <exception>
#include <new>
#include <optional>
#include <string_view>

#include "console/console.h"
#include "console/error_lines.h"
#include "console/texts.h"
#include "platform/memory_reserve.h"
#include "platform/signals.h"
#include "platform/standard_streams.h"
#include "run/run_driver.h"

namespace run {

namespace {

// Text to the test's capture, when there is one, else straight to the descriptor.
void put(std::string* capture, int fd, std::string_view text) {
  if (capture != nullptr) {
    capture->append(text);
  } else {
    platform::write_fully(fd, text);
  }
}

// An end that nothing caught. When memory ran out so far that not even the failure could be
// raised, the program still ends with the message and status of memory exhaustion; anything
// else is a fault of the program and says so on standard error, never as memory exhaustion
// and never with status 0.
[[noreturn]] void unexpected_end() {
  if (platform::memory_reserve_given_up()) {
    platform::write_fully(platform::kStandardOutput, console::texts::out_of_memory);
  } else {
    platform::write_fully(platform::kStandardError, console::texts::internal_error);
  }
  platform::exit_at_once(1);
}

}  // namespace

program_end run_program(int argc, char** argv, platform::disk& d, const program_output& to) {
  std::set_terminate(unexpected_end);
  const platform::interruption_guard interruptions;
  console::error_lines errors{to.errors};
  if (!platform::hold_memory_reserve()) {
    put(to.console, platform::kStandardOutput, console::texts::out_of_memory);
    put(to.errors, platform::kStandardError, console::texts::system_answer({}, ENOMEM));
    return {};
  }
  std::optional<console::screen> out;
  program_end end;
  try {
    out.emplace(to.console != nullptr ? console::screen(to.console)
                                      : console::screen::standard_output());
    base::outcome<int> ran = run_driver(argc, argv, console::run_context{*out, errors, d});
    if (ran.ok()) {
      end.exit_status = ran.value();
    } else {
      const base::failure& f = ran.error();
      end.exit_status = f.exit_status;
      console::show(*out, f.message);
      if (!f.standard_error.empty() || f.error_number != 0) console::end_on_new_line(*out);
      if (!f.standard_error.empty()) console::tell(errors, *out, f.standard_error);
      console::tell_failure(errors, *out, f);
      // A failure that ended the run while an interruption waited still ends by the signal.
      if (f.signal == 0 && platform::interruption() != 0)
        console::show(*out, console::texts::interrupted);
    }
    console::end_on_new_line(*out);
  } catch (const std::bad_alloc&) {
    if (out) {
      console::show(*out, console::texts::out_of_memory);
      console::tell_failure(errors, *out, base::failure{{}, {}, ENOMEM});
    } else {
      // Memory ran out before the console was open: its message and the system's answer go
      // straight to the descriptors, as when the reserve could not be had.
      put(to.console, platform::kStandardOutput, console::texts::out_of_memory);
      put(to.errors, platform::kStandardError, console::texts::system_answer({}, ENOMEM));
    }
  }
  if (out) console::flush_console(*out);
  end.signal = platform::interruption();
  if (end.signal != 0) end.exit_status = 128 + end.signal;
  return end;
}

}  // namespace run
