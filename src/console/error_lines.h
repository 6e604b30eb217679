// Standard error: one line for each failure that came from the system, saying what it
// answered, beside the exact console text on standard output.
#pragma once

#include <string>
#include <string_view>

#include "base/outcome.h"
#include "console/console.h"

namespace console {

/// Where the lines go: standard error, or, for a test that runs the program in its own
/// process, this string.
struct error_lines {
  std::string* capture = nullptr;
};

/// A host path as the operator can find it from anywhere: a relative one with the current
/// directory in front, and no "." component ("/srv/FBB/INIT.SRV", never "/srv/FBB/./INIT.SRV").
std::string from_anywhere(const std::string& host_path);

/// Writes a line, after handing the console's text to standard output so that the two keep
/// their order on a shared terminal or log. A control byte in it other than a line end shows
/// as text (`texts::append_shown_bytes`), so that nothing in it acts on the terminal.
void tell(error_lines& errors, screen& out, std::string_view line);

/// The line of a failure that came from the system; nothing for one that did not.
void tell_failure(error_lines& errors, screen& out, const base::failure& f);

}  // namespace console
