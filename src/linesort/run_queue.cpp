/*
 * Names run files from a counter, recognises such names again, and deletes runs by name, taken
 * from the queue or from a directory listing. Naming and recognising share one prefix, which keeps
 * them in step.
 */
#include "linesort/run_queue.h"

#include <algorithm>
#include <vector>

#include "base/decimal.h"
#include "platform/dir_entries.h"
#include "platform/kept_files.h"

namespace linesort {

namespace {
constexpr std::string_view kRunPrefix = "%tmp";
}  // namespace

std::string next_run_name(int64_t& run_counter) {
  std::string name(kRunPrefix);
  // A counter of 4 gives `%tmp4` and is left at 5.
  base::append_decimal(name, run_counter++);
  return name;
}

void discard_runs(run_queue& queue, platform::disk& d) {
  for (const run_file& run : queue) platform::remove_file(d, run.name);
  queue.clear();
}

bool is_run_file_name(std::string_view name) {
  // A bare `%tmp` is refused here, because `all_of` accepts an empty rest.
  if (name.size() <= kRunPrefix.size() || !name.starts_with(kRunPrefix)) return false;
  name.remove_prefix(kRunPrefix.size());
  return std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void clear_leftover_runs(platform::disk& d) {
  std::vector<platform::dir_entry> entries;
  // Whatever could be listed before a failure is still cleared.
  platform::list_directory(d, ".", entries);
  for (const platform::dir_entry& entry : entries) {
    if (!is_run_file_name(entry.name)) continue;
    if (entry.kind == platform::entry_kind::regular ||
        entry.kind == platform::entry_kind::symbolic_link)
      platform::remove_leftover(d, entry.name);
  }
}

}  // namespace linesort
