#include "linesort/merge_runs.h"

#include "linesort/compare_lines.h"

namespace linesort {

namespace {

// A merge stops after every this many (plus one) lines written while both runs have lines.
constexpr uint32_t kStretch = 65535;

// The line a run is at, as a view into its buffer where it can be, with its key.
bool read_next(line_file& run, std::string_view& line, uint64_t& key) {
  line = dostext::read_line_view(run.stream, run.line);
  if (line.empty()) return false;
  key = line_key(line);
  return true;
}

}  // namespace

merge_end merge_runs(merge_state& at, line_file& a, line_file& b, line_file& m) {
  // The lines are compared and written where the runs' buffers hold them, not copied out
  // first; their keys decide most comparisons.
  if (!at.started) {
    at.started = true;
    at.have_a = read_next(a, at.line_a, at.key_a);
    at.have_b = read_next(b, at.line_b, at.key_b);
  }
  while (at.have_a && at.have_b) {
    // The line counted at a stop is merged on the call after it.
    if (!at.paused && (++at.written & kStretch) == 0) {
      at.paused = true;
      return merge_end::stretch;
    }
    at.paused = false;
    if (at.key_a < at.key_b || (at.key_a == at.key_b && compare_lines(at.line_a, at.line_b) < 0)) {
      if (!dostext::write_whole_line(m.stream, at.line_a)) return merge_end::failed;
      at.have_a = read_next(a, at.line_a, at.key_a);
    } else {
      if (!dostext::write_whole_line(m.stream, at.line_b)) return merge_end::failed;
      at.have_b = read_next(b, at.line_b, at.key_b);
    }
  }
  for (; at.have_a; at.have_a = read_next(a, at.line_a, at.key_a))
    if (!dostext::write_whole_line(m.stream, at.line_a)) return merge_end::failed;
  for (; at.have_b; at.have_b = read_next(b, at.line_b, at.key_b))
    if (!dostext::write_whole_line(m.stream, at.line_b)) return merge_end::failed;
  // A run that stopped on a read failure has lines that never reached the output.
  return a.stream.error() || b.stream.error() ? merge_end::failed : merge_end::done;
}

}  // namespace linesort
