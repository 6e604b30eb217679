// The maintenance run, from INIT.SRV to the closing text, in one straight sequence.
#pragma once

#include <string_view>

#include "base/outcome.h"
#include "console/console.h"
#include "console/error_lines.h"
#include "platform/disk.h"

namespace run {

/// Runs the maintenance pass for the program started with these arguments. Yields the exit
/// status of a run that went to its end (1 when the sorted file could not be put in place,
/// whose failure went to `errors`), or the failure (or interruption) that ended it. With
/// --help or --version as the first argument it shows that text instead, touches no file
/// and yields 0.
base::outcome<int> run_driver(int argc, char** argv, console::screen& out,
                              console::error_lines& errors, platform::disk& d);

}  // namespace run
