// The program as main runs it, from the memory reserve to the last byte on the console.
#pragma once

#include <string>

#include "platform/disk.h"

namespace run {

/// How the program ends: with an exit status, or by a signal it must die by.
struct program_end {
  int exit_status = 1;
  // When not 0, the run was interrupted by this signal (and exit_status is 128 + it): main
  // ends the process as the signal's default action does.
  int signal = 0;
};

/// Where the program's text goes: standard output and standard error, or, for a test that
/// runs the program in its own process, these strings.
struct program_output {
  std::string* console = nullptr;
  std::string* errors = nullptr;
};

/// Runs the program with these arguments: holds the memory reserve, opens the console,
/// runs the maintenance run through `d`, shows the failure that ended it (and on standard
/// error what the system answered, when it came from the system), and hands every byte to
/// the console. Memory running out anywhere ends it with its message and status 1. SIGINT,
/// SIGTERM and SIGHUP are caught for the run's duration and acted on where the run knows
/// every file it made. The station's locks go when it returns, so it may be called many
/// times in one process.
program_end run_program(int argc, char** argv, platform::disk& d, const program_output& to = {});

}  // namespace run
