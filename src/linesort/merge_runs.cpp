#include "linesort/merge_runs.h"

#include "linesort/compare_lines.h"

namespace linesort {

bool merge_runs(line_file& a, line_file& b, line_file& m) {
  // The lines are taken where the runs' buffers hold them, not copied out first.
  std::string_view line_a = textio::read_line_view(a.stream, a.line);
  std::string_view line_b = textio::read_line_view(b.stream, b.line);
  while (!line_a.empty() && !line_b.empty()) {
    if (compare_lines(line_a, line_b) < 0) {
      if (!write_run_line(m.stream, line_a)) return false;
      line_a = textio::read_line_view(a.stream, a.line);
    } else {
      if (!write_run_line(m.stream, line_b)) return false;
      line_b = textio::read_line_view(b.stream, b.line);
    }
  }
  for (; !line_a.empty(); line_a = textio::read_line_view(a.stream, a.line))
    if (!write_run_line(m.stream, line_a)) return false;
  for (; !line_b.empty(); line_b = textio::read_line_view(b.stream, b.line))
    if (!write_run_line(m.stream, line_b)) return false;
  // A run that stopped on a read failure has lines that never reached the output.
  return !a.stream.error() && !b.stream.error();
}

}  // namespace linesort
