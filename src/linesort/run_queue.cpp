#include "linesort/run_queue.h"

#include "base/decimal.h"

namespace linesort {

std::string next_run_name(int64_t& run_counter) {
  std::string name = "%tmp";
  base::append_decimal(name, run_counter++);
  return name;
}

void discard_runs(run_queue& queue, platform::disk& d) {
  for (const std::string& name : queue) platform::remove_file(d, name);
  queue.clear();
}

}  // namespace linesort
