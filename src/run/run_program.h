// The program as main runs it, from the memory reserve to the last byte on the console.
#pragma once

#include <string>

#include "platform/disk.h"

namespace run {

/// How the program ends: with an exit status, or by a signal it must die by.
struct program_end {
  int exit_status = 1;
  int signal = 0;  // when not 0, main ends the process as this signal's default action does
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
/// the console. Memory running out anywhere ends it with its message and status 1. It may
/// be called many times in one process.
program_end run_program(int argc, char** argv, platform::disk& d, const program_output& to = {});

}  // namespace run
