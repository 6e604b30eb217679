#include "linesort/sort_file.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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

textio::failure run_write_failure(run_queue& queue, textio::disk& d) {
  discard_runs(queue, d);
  return {"Errore: Nella scrittura del file temporaneo\n"};
}

textio::failure merge_failure(run_queue& queue, textio::disk& d) {
  discard_runs(queue, d);
  return {"Errore non riesco a creare il file temporaneo\n"};
}

textio::failure source_failure(const sort_path& source, run_queue& queue, textio::disk& d) {
  discard_runs(queue, d);
  return {"Errore: Non riesco ad aprire " + std::string(source.shown) + "\n"};
}

// Phase 1: sorted runs of at most 1024 lines, each in its own run file, queued in order.
textio::status make_runs(const sort_path& source, run_queue& queue, int64_t& run_counter,
                         textio::console& out, textio::disk& d) {
  std::optional<line_file> input = open_line_file(d, source.host, textio::open_mode::read_text);
  if (!input) return source_failure(source, queue, d);
  textio::show(out, "\nOrdinamento record");
  textio::flush_console(out);

  line_table table;
  for (;;) {
    size_t n = 0;
    char* free = table.bytes.get();
    while (n < kRunLines) {
      const std::string_view line = textio::read_line_view(input->stream, input->line);
      if (line.empty()) break;
      std::memcpy(free, line.data(), line.size());
      table.slots[n++] = {line_key(line), {free, line.size()}};
      free += line.size();
    }
    // A source that could not be read to its end would lose lines from the result.
    if (input->stream.error()) return source_failure(source, queue, d);

    std::string name = next_run_name(run_counter);
    std::optional<line_file> run = open_line_file(d, name, textio::open_mode::write_text);
    if (!run) return run_write_failure(queue, d);
    std::sort(table.slots.begin(), table.slots.begin() + n,
              [](const line_slot& a, const line_slot& b) { return sorts_before(a, b); });
    for (size_t i = 0; i < n; ++i) write_run_line(run->stream, table.slots[i].line);
    if (!textio::close_stream(run->stream)) return run_write_failure(queue, d);
    queue.push_back(std::move(name));

    if (n < kRunLines) break;
    textio::show(out, ".");
    textio::flush_console(out);
  }
  textio::close_stream(input->stream);
  return textio::done{};
}

// Phase 2: the two oldest runs merged into a new one at the back of the queue, until one
// run is left. Yields its name.
textio::outcome<std::string> merge_queue(run_queue& queue, int64_t& run_counter,
                                         textio::console& out, textio::disk& d) {
  for (;;) {
    std::string a = std::move(queue.front());
    queue.pop_front();
    if (queue.empty()) return a;
    std::string b = std::move(queue.front());
    queue.pop_front();

    // A piece that lacked its LF comes back with the line end put after it, as one line.
    std::optional<line_file> run_a =
        open_line_file(d, a, textio::open_mode::read_text, kRunLineCapacity);
    std::optional<line_file> run_b =
        open_line_file(d, b, textio::open_mode::read_text, kRunLineCapacity);
    std::string m = next_run_name(run_counter);
    if (!run_a || !run_b) return merge_failure(queue, d);
    std::optional<line_file> merged = open_line_file(d, m, textio::open_mode::write_text);
    if (!merged) return merge_failure(queue, d);
    // The last merge writes the sorted result, which is synced before it is placed.
    if (queue.empty()) textio::write_back_early(merged->stream);
    if (!merge_runs(*run_a, *run_b, *merged) || !textio::close_stream(merged->stream))
      return merge_failure(queue, d);
    textio::close_stream(run_a->stream);
    textio::close_stream(run_b->stream);
    textio::remove_file(d, a);
    textio::remove_file(d, b);
    queue.push_back(std::move(m));
    textio::show(out, ".");
    textio::flush_console(out);
  }
}

}  // namespace

textio::outcome<bool> sort_file(const sort_path& source, const sort_path& destination,
                                int64_t& run_counter, textio::console& out, textio::disk& d) {
  run_queue queue;
  TRY(make_runs(source, queue, run_counter, out, d));

  textio::show(out, "    ok\n");
  textio::show(out, "Scrivo " + std::string(destination.shown));
  textio::flush_console(out);
  const std::string result = TRY(merge_queue(queue, run_counter, out, d));

  const std::optional<std::string> trouble = place_result({result, result}, destination, d);
  textio::show(out, "  ok");
  if (trouble) textio::show(out, *trouble);
  textio::flush_console(out);
  return !trouble.has_value();
}

}  // namespace linesort
