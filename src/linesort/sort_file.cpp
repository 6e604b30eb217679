#include "linesort/sort_file.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/texts.h"
#include "linesort/compare_lines.h"
#include "linesort/line_file.h"
#include "linesort/merge_runs.h"
#include "linesort/run_queue.h"

namespace linesort {

namespace {

constexpr size_t kRunLines = 1024;

// The lines of one run: their bytes side by side, and the slots that sorting reorders. A
// slot carries its line's first eight bytes folded, in an order that compares like the line
// itself, so that most comparisons of the sort are one of two numbers.
struct line_slot {
  uint64_t key;
  std::string_view line;
};

struct line_table {
  std::unique_ptr<char[]> bytes =
      std::make_unique_for_overwrite<char[]>(kRunLines * kSortLineCapacity);
  std::vector<line_slot> slots = std::vector<line_slot>(kRunLines);
};

// The order of the run: equal lines keep their order in the source, which is the order of
// their bytes in the table.
bool sorts_before(const line_slot& a, const line_slot& b) {
  if (a.key != b.key) return a.key < b.key;
  const int order = compare_lines(a.line, b.line);
  if (order != 0) return order < 0;
  return a.line.data() < b.line.data();
}

base::failure run_write_failure(run_queue& queue, platform::disk& d) {
  discard_runs(queue, d);
  return {std::string(console::texts::run_write_failed)};
}

base::failure merge_failure(run_queue& queue, platform::disk& d) {
  discard_runs(queue, d);
  return {std::string(console::texts::merge_failed)};
}

base::failure source_failure(const sort_path& source, run_queue& queue, platform::disk& d) {
  discard_runs(queue, d);
  return {console::texts::cannot_open_sort_source(source.shown)};
}

// Phase 1: sorted runs of at most 1024 lines, each in its own run file, queued in order.
base::status make_runs(const sort_path& source, run_queue& queue, int64_t& run_counter,
                       console::screen& out, platform::disk& d) {
  std::optional<line_file> input = open_line_file(d, source.host, dostext::open_mode::read_text);
  if (!input) return source_failure(source, queue, d);
  console::show(out, console::texts::sorting);
  console::flush_console(out);

  line_table table;
  for (;;) {
    size_t n = 0;
    char* free = table.bytes.get();
    while (n < kRunLines) {
      const std::string_view line = dostext::read_line_view(input->stream, input->line);
      if (line.empty()) break;
      std::memcpy(free, line.data(), line.size());
      table.slots[n++] = {line_key(line), {free, line.size()}};
      free += line.size();
    }
    // A source that could not be read to its end would lose lines from the result.
    if (input->stream.error()) return source_failure(source, queue, d);

    std::string name = next_run_name(run_counter);
    std::optional<line_file> run = open_line_file(d, name, dostext::open_mode::write_text);
    if (!run) return run_write_failure(queue, d);
    std::sort(table.slots.begin(), table.slots.begin() + n,
              [](const line_slot& a, const line_slot& b) { return sorts_before(a, b); });
    for (size_t i = 0; i < n; ++i) write_run_line(run->stream, table.slots[i].line);
    if (!dostext::close_stream(run->stream)) return run_write_failure(queue, d);
    queue.push_back(std::move(name));

    if (n < kRunLines) break;
    console::show(out, console::texts::sort_dot);
    console::flush_console(out);
  }
  dostext::close_stream(input->stream);
  return base::done{};
}

// Phase 2: the two oldest runs merged into a new one at the back of the queue, until one
// run is left. Yields its name.
base::outcome<std::string> merge_queue(run_queue& queue, int64_t& run_counter, console::screen& out,
                                       platform::disk& d) {
  for (;;) {
    std::string a = std::move(queue.front());
    queue.pop_front();
    if (queue.empty()) return a;
    std::string b = std::move(queue.front());
    queue.pop_front();

    // A piece that lacked its LF comes back with the line end put after it, as one line.
    std::optional<line_file> run_a =
        open_line_file(d, a, dostext::open_mode::read_text, kRunLineCapacity);
    std::optional<line_file> run_b =
        open_line_file(d, b, dostext::open_mode::read_text, kRunLineCapacity);
    std::string m = next_run_name(run_counter);
    if (!run_a || !run_b) return merge_failure(queue, d);
    std::optional<line_file> merged = open_line_file(d, m, dostext::open_mode::write_text);
    if (!merged) return merge_failure(queue, d);
    // The last merge writes the sorted result, which is synced before it is placed.
    if (queue.empty()) dostext::write_back_early(merged->stream);
    if (!merge_runs(*run_a, *run_b, *merged) || !dostext::close_stream(merged->stream))
      return merge_failure(queue, d);
    dostext::close_stream(run_a->stream);
    dostext::close_stream(run_b->stream);
    platform::remove_file(d, a);
    platform::remove_file(d, b);
    queue.push_back(std::move(m));
    console::show(out, console::texts::sort_dot);
    console::flush_console(out);
  }
}

}  // namespace

base::outcome<bool> sort_file(const sort_path& source, const sort_path& destination,
                              int64_t& run_counter, console::screen& out, platform::disk& d) {
  run_queue queue;
  TRY(make_runs(source, queue, run_counter, out, d));

  console::show(out, console::texts::runs_made);
  console::show(out, console::texts::writing_sorted(destination.shown));
  console::flush_console(out);
  const std::string result = TRY(merge_queue(queue, run_counter, out, d));

  const std::optional<std::string> trouble = place_result({result, result}, destination, d);
  console::show(out, console::texts::sort_done);
  if (trouble) console::show(out, *trouble);
  console::flush_console(out);
  return !trouble.has_value();
}

}  // namespace linesort
