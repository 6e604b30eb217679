#include "linesort/merge_runs.h"

#include "console/interruption.h"
#include "linesort/compare_lines.h"

namespace linesort {

namespace {

// Whether the run was interrupted is looked at every this many (plus one) lines written.
constexpr uint32_t kInterruptionCheck = 65535;

// The line a run is at, as a view into its buffer where it can be, with its key.
struct run_line {
  std::string_view line;
  uint64_t key = 0;
};

bool read_next(line_file& run, run_line& at) {
  at.line = dostext::read_line_view(run.stream, run.line);
  if (at.line.empty()) return false;
  at.key = line_key(at.line);
  return true;
}

}  // namespace

merge_end merge_runs(line_file& a, line_file& b, line_file& m) {
  // The lines are compared and written where the runs' buffers hold them, not copied out
  // first; their keys decide most comparisons.
  run_line at_a;
  run_line at_b;
  bool have_a = read_next(a, at_a);
  bool have_b = read_next(b, at_b);
  uint32_t written = 0;
  while (have_a && have_b) {
    if ((++written & kInterruptionCheck) == 0 && console::interrupted())
      return merge_end::interrupted;
    if (at_a.key < at_b.key || (at_a.key == at_b.key && compare_lines(at_a.line, at_b.line) < 0)) {
      if (!dostext::write_whole_line(m.stream, at_a.line)) return merge_end::failed;
      have_a = read_next(a, at_a);
    } else {
      if (!dostext::write_whole_line(m.stream, at_b.line)) return merge_end::failed;
      have_b = read_next(b, at_b);
    }
  }
  for (; have_a; have_a = read_next(a, at_a))
    if (!dostext::write_whole_line(m.stream, at_a.line)) return merge_end::failed;
  for (; have_b; have_b = read_next(b, at_b))
    if (!dostext::write_whole_line(m.stream, at_b.line)) return merge_end::failed;
  // A run that stopped on a read failure has lines that never reached the output.
  return a.stream.error() || b.stream.error() ? merge_end::failed : merge_end::done;
}

}  // namespace linesort
