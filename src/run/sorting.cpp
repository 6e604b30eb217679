/*
 * Drives the sorter one step at a time and turns its events into progress on the console. The loop
 * ends with a placed result, a failure or an interruption, and failures pass through told on their
 * way to the caller. The first run file is made before sort_file is called, so its failure is
 * worded separately.
 */
#include "run/sorting.h"

#include <string>

#include "console/interruption.h"
#include "console/texts.h"
#include "run/causes.h"

namespace run {

base::outcome<linesort::placed_result> sort_file(const linesort::sort_path& source,
                                                 const linesort::sort_path& destination,
                                                 int64_t& run_counter,
                                                 const console::run_context& io,
                                                 linesort::sort_given given) {
  using linesort::sort_event;
  linesort::sorter s(source, destination, run_counter, io.d, std::move(given));
  for (;;) {
    switch (linesort::sort_step(s)) {
      case sort_event::started:
        console::show(io.out, console::texts::sorting);
        console::flush_console(io.out);
        break;
      case sort_event::run_made:
      case sort_event::merge_done:
        console::show(io.out, console::texts::sort_dot);
        console::flush_console(io.out);
        break;
      case sort_event::runs_made:
        console::show(io.out, console::texts::runs_made);
        console::show(io.out, console::texts::writing_sorted(destination.shown));
        console::flush_console(io.out);
        break;
      // Nothing to show, but the break still leads to the interruption check below.
      case sort_event::merging:
      case sort_event::merged:
        break;
      case sort_event::placed:
        console::show(io.out, console::texts::sort_done);
        // Trouble here travels inside a successful outcome, so the caller can still write its
        // report and end with status 1.
        if (s.trouble) {
          *s.trouble = told(std::move(*s.trouble));
          console::show(io.out, s.trouble->message);
        }
        console::flush_console(io.out);
        return linesort::placed_result{.trouble = std::move(s.trouble), .file = s.placed_file};
      case sort_event::failed:
        return told(std::move(s.cause));
    }
    // Every step before the result is being placed is a place to stop.
    if (console::interrupted()) {
      linesort::abandon(s);
      return console::interruption_failure();
    }
  }
}

base::failure first_run_failure(base::failure cause) {
  // Copied before the call, whose arguments have no fixed evaluation order: cause might already be
  // moved from.
  std::string name = cause.host_path;
  return told(base::caused(base::failed_step::run_file_made, std::move(name), std::move(cause)));
}

}  // namespace run
