#include "linesort/sort_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/interruption.h"
#include "console/texts.h"
#include "linesort/compare_lines.h"
#include "linesort/line_file.h"
#include "linesort/merge_runs.h"
#include "linesort/run_queue.h"
#include "platform/current_directory.h"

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

// Deletes every run file named in the queue, and the others given, with the failure that
// ends the sort. The failure is taken first, so that nothing done here changes it.
base::failure ended(base::failure f, run_queue& queue, platform::disk& d,
                    std::initializer_list<const std::string*> also = {}) {
  discard_runs(queue, d);
  for (const std::string* name : also) platform::remove_file(d, *name);
  return f;
}

// A run file the current directory would not take (no right, a read-only or full file
// system): standard error names the directory, since the run file's own name reads like a
// path of its own.
base::failure run_file_refused(std::string message, const std::string& name, base::failure cause) {
  base::failure f = base::because(std::move(message), std::move(cause));
  const int e = f.error_number;
  if (e != EACCES && e != EPERM && e != EROFS && e != ENOSPC && e != EDQUOT) return f;
  f.standard_error =
      console::texts::run_file_refused(platform::current_directory(), name, f.error_number);
  f.error_number = 0;
  f.host_path.clear();
  return f;
}

}  // namespace

base::failure first_run_failure(base::failure cause) {
  const std::string name = cause.host_path;
  return run_file_refused(std::string(console::texts::run_write_failed), name, std::move(cause));
}

namespace {

// The end of a sort that an interruption stopped: every run file it made is deleted.
base::failure interrupted(run_queue& queue, platform::disk& d,
                          std::initializer_list<const std::string*> also = {}) {
  return ended(console::interruption_failure(), queue, d, also);
}

// The source from the directory the run opened, only as the very file expected there;
// otherwise by its host path.
base::outcome<line_file> open_sort_source(platform::disk& d, const sort_path& source,
                                          platform::file_handle opened) {
  if (opened.valid())
    return line_file{
        dostext::text_stream(d, std::move(opened), dostext::direction::read, 1 << 16, source.host),
        kSortLineCapacity};
  if (source.dir == nullptr) return open_line_file(d, source.host);
  platform::file_handle f =
      platform::open_regular_at(d, source.dir, name_in_dir(source), source.file);
  if (!f.valid()) return base::failure{{}, source.host, f.error()};
  return line_file{
      dostext::text_stream(d, std::move(f), dostext::direction::read, 1 << 16, source.host),
      kSortLineCapacity};
}

std::string source_message(const sort_path& source) {
  return console::texts::cannot_open_sort_source(source.shown);
}

// Phase 1: sorted runs of at most 1024 lines, each in its own run file, queued in order. The
// source stays open in `input` for the check before the result is placed.
base::status make_runs(const sort_path& source, line_file& input, run_queue& queue,
                       int64_t& run_counter, first_run* first, bool random_names,
                       const console::run_context& io) {
  console::show(io.out, console::texts::sorting);
  console::flush_console(io.out);

  line_table table;
  for (;;) {
    if (console::interrupted()) return interrupted(queue, io.d);
    size_t n = 0;
    char* free = table.bytes.get();
    while (n < kRunLines) {
      const std::string_view line = dostext::read_line_view(input.stream, input.line);
      if (line.empty()) break;
      std::memcpy(free, line.data(), line.size());
      table.slots[n++] = {line_key(line), {free, line.size()}};
      free += line.size();
    }
    // A source that could not be read to its end would lose lines from the result.
    if (input.stream.error())
      return ended(dostext::stream_failure(input.stream, source_message(source)), queue, io.d);

    // The first run file may have been made before the sort began.
    const bool made_before = first != nullptr && first->file.has_value();
    run_file made = made_before ? first->run : run_file{};
    base::outcome<line_file> run = made_before
                                       ? base::outcome<line_file>(std::move(*first->file))
                                       : make_run_file(io.d, run_counter, random_names, made);
    if (made_before) first->file.reset();
    if (!run.ok())
      return ended(
          run_file_refused(std::string(console::texts::run_write_failed), made.name, run.error()),
          queue, io.d);
    std::sort(table.slots.begin(), table.slots.begin() + n,
              [](const line_slot& a, const line_slot& b) { return sorts_before(a, b); });
    dostext::text_stream& written = run.value().stream;
    for (size_t i = 0; i < n; ++i) dostext::write_whole_line(written, table.slots[i].line);
    if (!dostext::close_stream(written))
      return ended(dostext::stream_failure(written, std::string(console::texts::run_write_failed)),
                   queue, io.d);
    queue.push_back(std::move(made));

    if (n < kRunLines) break;
    console::show(io.out, console::texts::sort_dot);
    console::flush_console(io.out);
  }
  return base::done{};
}

// Phase 2: the two oldest runs merged into a new one at the back of the queue, until one
// run is left. Yields it. Each run is read back only from the very file made for it.
base::outcome<run_file> merge_queue(run_queue& queue, int64_t& run_counter, bool random_names,
                                    const console::run_context& io) {
  const std::string merge_failed(console::texts::merge_failed);
  for (;;) {
    if (console::interrupted()) return interrupted(queue, io.d);
    run_file a = std::move(queue.front());
    queue.pop_front();
    if (queue.empty()) return a;
    run_file b = std::move(queue.front());
    queue.pop_front();

    // A piece that lacked its LF comes back with the line end put after it, as one line.
    // A numbered name is taken before the runs are opened, a random one when it is made.
    run_file m{random_names ? std::string() : next_run_name(run_counter), {}};
    base::outcome<line_file> run_a = open_run_file(io.d, a, kRunLineCapacity);
    if (!run_a.ok()) return ended(base::because(merge_failed, run_a.error()), queue, io.d);
    base::outcome<line_file> run_b = open_run_file(io.d, b, kRunLineCapacity);
    if (!run_b.ok()) return ended(base::because(merge_failed, run_b.error()), queue, io.d);
    base::outcome<line_file> merged =
        random_names ? make_run_file(io.d, run_counter, true, m) : create_run_file(io.d, m);
    if (!merged.ok())
      return ended(run_file_refused(merge_failed, m.name, merged.error()), queue, io.d);
    line_file& into = merged.value();
    // The last merge writes the sorted result, which is synced before it is placed.
    if (queue.empty()) dostext::write_back_early(into.stream);
    const merge_end how = merge_runs(run_a.value(), run_b.value(), into);
    if (how == merge_end::interrupted) {
      dostext::close_stream(into.stream);
      return interrupted(queue, io.d, {&a.name, &b.name, &m.name});
    }
    if (how == merge_end::failed || !dostext::close_stream(into.stream)) {
      const dostext::text_stream& failing = into.stream.error()            ? into.stream
                                            : run_a.value().stream.error() ? run_a.value().stream
                                                                           : run_b.value().stream;
      return ended(dostext::stream_failure(failing, merge_failed), queue, io.d);
    }
    dostext::close_stream(run_a.value().stream);
    dostext::close_stream(run_b.value().stream);
    platform::remove_file(io.d, a.name);
    platform::remove_file(io.d, b.name);
    queue.push_back(std::move(m));
    console::show(io.out, console::texts::sort_dot);
    console::flush_console(io.out);
  }
}

}  // namespace

base::outcome<std::optional<base::failure>> sort_file(const sort_path& source,
                                                      const sort_path& destination,
                                                      int64_t& run_counter,
                                                      const console::run_context& io,
                                                      sort_given given) {
  run_queue queue;
  base::outcome<line_file> input = open_sort_source(io.d, source, std::move(given.source_file));
  if (!input.ok()) return base::because(source_message(source), input.error());
  TRY(make_runs(source, input.value(), queue, run_counter, given.first, given.random_run_names,
                io));
  base::outcome<platform::file_mark> source_end = dostext::read_to_end_mark(input.value().stream);
  if (!source_end.ok())
    return ended(base::because(source_message(source), source_end.error()), queue, io.d);
  const source_watch watch = given.watch != nullptr ? *given.watch
                                                    : source_watch{&input.value().stream.file(),
                                                                   source_end.value(), source};

  console::show(io.out, console::texts::runs_made);
  console::show(io.out, console::texts::writing_sorted(destination.shown));
  console::flush_console(io.out);
  const run_file result = TRY(merge_queue(queue, run_counter, given.random_run_names, io));
  if (console::interrupted()) return interrupted(queue, io.d, {&result.name});

  // From here on placing finishes first, whatever arrives.
  std::optional<base::failure> trouble =
      TRY(place_result({result.name, result.name}, result.made, destination, watch, io.d));
  console::show(io.out, console::texts::sort_done);
  if (trouble) console::show(io.out, trouble->message);
  console::flush_console(io.out);
  return trouble;
}

}  // namespace linesort
