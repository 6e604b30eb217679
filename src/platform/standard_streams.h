// The standard descriptors as the process found them: held open when closed, written to with
// every byte taken, asked whether they are a terminal, and the process's end at once.
#pragma once

#include <string_view>

namespace platform {

constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

/// Holds each of standard input, output and error found closed open on /dev/null, so that no
/// file the program opens gets one of their numbers.
void hold_standard_descriptors();

/// Writes every byte to `fd`, going on after an interruption: 0 when all were taken, else the
/// system's error number (ENOSPC for a descriptor that takes no byte and gives no error).
int write_fully(int fd, std::string_view bytes);

/// Whether `fd` is open on a terminal.
bool is_terminal(int fd);

/// Takes the character set of the user's locale, and says whether it is UTF-8.
bool locale_is_utf8();

/// Ends the process at once with `status`: no destructor runs and nothing more is written.
[[noreturn]] void exit_at_once(int status);

}  // namespace platform
