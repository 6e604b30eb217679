// The maintenance run, from INIT.SRV to the closing text, in one straight sequence.
#pragma once

#include <string_view>

#include "base/outcome.h"
#include "console/run_context.h"

namespace run {

/// Runs the maintenance pass for the program started with these arguments. Yields the exit
/// status of a run that went to its end (1 when the sorted file could not be put in place,
/// whose failure went to standard error), or the failure (or interruption) that ended it. With -n,
/// the dry run instead of the pass: the same reading, a listing of what the pass would drop,
/// and no file changed. Help and version show their text, touch no file and yield 0; an
/// unknown option yields a usage error (status 2) before anything is read.
base::outcome<int> run_driver(int argc, char** argv, const console::run_context& io);

}  // namespace run
