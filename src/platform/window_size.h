// The width of the terminal the console writes to, followed as its window changes size.
#pragma once

namespace platform {

/// The width in columns of the terminal open on `fd`: 0 when it is no terminal or reports
/// no width.
int terminal_columns(int fd);

/// From now on, notes every change of the terminal window's size (SIGWINCH). System calls
/// that the signal meets are restarted.
void watch_window_size();

/// Whether the window has changed size since the last call.
bool window_size_changed();

}  // namespace platform
