#include "linesort/sort_file.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "linesort/compare_lines.h"
#include "linesort/line_file.h"

namespace linesort {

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

// The two oldest runs being merged into a new one.
struct merging_runs {
  run_file a;
  run_file b;
  run_file m;
  line_file run_a;
  line_file run_b;
  line_file into;
  merge_state state;
};

namespace {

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
sort_event ended(sorter& s, base::failure f, std::initializer_list<const std::string*> also = {}) {
  s.cause = std::move(f);
  discard_runs(s.queue, s.d);
  for (const std::string* name : also) platform::remove_file(s.d, *name);
  s.merge.reset();
  s.at = sorter::phase::over;
  return sort_event::failed;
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

base::failure source_failure(const sort_path& source, base::failure cause) {
  return base::caused(base::failed_step::sort_source, std::string(source.shown), std::move(cause));
}

// Phase 1: a sorted run of at most 1024 lines in its own run file, queued in order. The
// source stays open for the check before the result is placed.
sort_event make_run(sorter& s) {
  // Taken once the sort has begun, as the first memory it needs.
  if (!s.table) s.table = std::make_unique<line_table>();
  line_table& table = *s.table;
  line_file& input = *s.input;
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
    return ended(s, source_failure(s.source, dostext::stream_failure(input.stream, {})));

  // The first run file may have been made before the sort began.
  first_run* first = s.given.first;
  const bool made_before = first != nullptr && first->file.has_value();
  run_file made = made_before ? first->run : run_file{};
  base::outcome<line_file> run =
      made_before ? base::outcome<line_file>(std::move(*first->file))
                  : make_run_file(s.d, s.run_counter, s.given.random_run_names, made);
  if (made_before) first->file.reset();
  if (!run.ok())
    return ended(s, base::caused(base::failed_step::run_file_made, made.name, run.error()));
  std::sort(table.slots.begin(), table.slots.begin() + n,
            [](const line_slot& a, const line_slot& b) { return sorts_before(a, b); });
  dostext::text_stream& written = run.value().stream;
  for (size_t i = 0; i < n; ++i) dostext::write_whole_line(written, table.slots[i].line);
  if (!dostext::close_stream(written))
    return ended(s, base::caused(base::failed_step::run_file_written, {},
                                 dostext::stream_failure(written, {})));
  s.queue.push_back(std::move(made));
  if (n == kRunLines) return sort_event::run_made;

  s.table.reset();
  base::outcome<platform::file_mark> source_end = dostext::read_to_end_mark(input.stream);
  if (!source_end.ok()) return ended(s, source_failure(s.source, std::move(source_end.error())));
  s.watch = s.given.watch != nullptr
                ? *s.given.watch
                : source_watch{&input.stream.file(), source_end.value(), s.source};
  s.at = sorter::phase::merges;
  return sort_event::runs_made;
}

// The merge under way, through its next stretch or to its end.
sort_event go_on_merging(sorter& s) {
  merging_runs& r = *s.merge;
  const merge_end how = merge_runs(r.state, r.run_a, r.run_b, r.into);
  if (how == merge_end::stretch) return sort_event::merging;
  if (how == merge_end::failed || !dostext::close_stream(r.into.stream)) {
    const dostext::text_stream& failing = r.into.stream.error()    ? r.into.stream
                                          : r.run_a.stream.error() ? r.run_a.stream
                                                                   : r.run_b.stream;
    return ended(s,
                 base::caused(base::failed_step::merge, {}, dostext::stream_failure(failing, {})));
  }
  dostext::close_stream(r.run_a.stream);
  dostext::close_stream(r.run_b.stream);
  platform::remove_file(s.d, r.a.name);
  platform::remove_file(s.d, r.b.name);
  s.queue.push_back(std::move(r.m));
  s.merge.reset();
  return sort_event::merge_done;
}

// Phase 2: the two oldest runs merged into a new one at the back of the queue, until one
// run is left. Each run is read back only from the very file made for it.
sort_event start_merge(sorter& s) {
  run_file a = std::move(s.queue.front());
  s.queue.pop_front();
  if (s.queue.empty()) {
    s.result = std::move(a);
    s.at = sorter::phase::placing;
    return sort_event::merged;
  }
  run_file b = std::move(s.queue.front());
  s.queue.pop_front();

  // A piece that lacked its LF comes back with the line end put after it, as one line.
  // A numbered name is taken before the runs are opened, a random one when it is made.
  const bool random_names = s.given.random_run_names;
  run_file m{random_names ? std::string() : next_run_name(s.run_counter), {}};
  base::outcome<line_file> run_a = open_run_file(s.d, a, kRunLineCapacity);
  if (!run_a.ok()) return ended(s, base::caused(base::failed_step::merge, {}, run_a.error()));
  base::outcome<line_file> run_b = open_run_file(s.d, b, kRunLineCapacity);
  if (!run_b.ok()) return ended(s, base::caused(base::failed_step::merge, {}, run_b.error()));
  base::outcome<line_file> merged =
      random_names ? make_run_file(s.d, s.run_counter, true, m) : create_run_file(s.d, m);
  if (!merged.ok())
    return ended(s, base::caused(base::failed_step::merge_made, m.name, merged.error()));
  s.merge.reset(new merging_runs{std::move(a),
                                 std::move(b),
                                 std::move(m),
                                 std::move(run_a.value()),
                                 std::move(run_b.value()),
                                 std::move(merged.value()),
                                 {}});
  // The last merge writes the sorted result, which is synced before it is placed.
  if (s.queue.empty()) dostext::write_back_early(s.merge->into.stream);
  return go_on_merging(s);
}

}  // namespace

sorter::sorter(const sort_path& source, const sort_path& destination, int64_t& run_counter,
               platform::disk& d, sort_given given)
    : source(source),
      destination(destination),
      run_counter(run_counter),
      d(d),
      given(std::move(given)) {}

sorter::~sorter() = default;

sort_event sort_step(sorter& s) {
  switch (s.at) {
    case sorter::phase::opening: {
      base::outcome<line_file> input =
          open_sort_source(s.d, s.source, std::move(s.given.source_file));
      if (!input.ok()) {
        s.at = sorter::phase::over;
        s.cause = source_failure(s.source, std::move(input.error()));
        return sort_event::failed;
      }
      s.input.emplace(std::move(input.value()));
      s.at = sorter::phase::runs;
      return sort_event::started;
    }
    case sorter::phase::runs:
      return make_run(s);
    case sorter::phase::merges:
      return s.merge ? go_on_merging(s) : start_merge(s);
    case sorter::phase::placing: {
      // From here on placing finishes first, whatever arrives.
      s.at = sorter::phase::over;
      base::outcome<placed_result> placed = place_result(
          {s.result->name, s.result->name}, s.result->made, s.destination, *s.watch, s.d);
      if (!placed.ok()) {
        s.cause = std::move(placed.error());
        return sort_event::failed;
      }
      s.trouble = std::move(placed.value().trouble);
      s.placed_file = placed.value().file;
      return sort_event::placed;
    }
    case sorter::phase::over:
      break;
  }
  return sort_event::failed;
}

void abandon(sorter& s) {
  s.at = sorter::phase::over;
  if (s.merge) {
    merging_runs& r = *s.merge;
    dostext::close_stream(r.into.stream);
    discard_runs(s.queue, s.d);
    for (const std::string* name : {&r.a.name, &r.b.name, &r.m.name})
      platform::remove_file(s.d, *name);
    s.merge.reset();
    return;
  }
  discard_runs(s.queue, s.d);
  if (s.result) platform::remove_file(s.d, s.result->name);
}

}  // namespace linesort
