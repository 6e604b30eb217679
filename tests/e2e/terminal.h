// Runs the built program on a real pseudo-terminal: its standard output is the slave side,
// and the test reads everything the terminal got from the master side. The terminal keeps
// its usual output settings, so every LF the program writes arrives as CR LF and a CR stays
// a CR.
#pragma once

#include <string>
#include <vector>

#include "e2e/station.h"

namespace e2e {

struct terminal_run {
  std::string screen;  // every byte the terminal received
  int status = -1;
  double seconds = 0;  // wall time from start to end of the program
};

/// Runs the station's program with `args` from its FBB directory, in `locale`, on a
/// terminal `columns` wide (0: a terminal that reports no width).
terminal_run run_on_terminal(const station& s, const std::vector<std::string>& args,
                             const std::string& locale, unsigned short columns = 80);

/// What the terminal shows for text written by the program: LF becomes CR LF.
std::string on_terminal(const std::string& text);

}  // namespace e2e
