// What every step of a run works with: the console it shows its text on, standard error's
// lines, and the file services it opens, reads and writes through.
#pragma once

#include "console/console.h"
#include "console/error_lines.h"
#include "platform/disk.h"

namespace console {

/// The run's console, standard error and disk, handed down together. It holds references
/// only: the run program owns all three for the whole run.
struct run_context {
  screen& out;
  error_lines& errors;
  platform::disk& d;
};

}  // namespace console
