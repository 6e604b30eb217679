#include "linesort/merge_runs.h"

#include "linesort/compare_lines.h"

namespace linesort {

bool merge_runs(line_file& a, line_file& b, line_file& m) {
  bool have_a = textio::read_line(a.stream, a.line);
  bool have_b = textio::read_line(b.stream, b.line);
  while (have_a || have_b) {
    line_file& from =
        have_a && (!have_b || compare_lines(a.line.view(), b.line.view()) < 0) ? a : b;
    if (!textio::write_line(m.stream, from.line.view())) return false;
    (&from == &a ? have_a : have_b) = textio::read_line(from.stream, from.line);
  }
  // A run that stopped on a read failure has lines that never reached the output.
  return !a.stream.error() && !b.stream.error();
}

}  // namespace linesort
