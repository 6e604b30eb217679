#include "linesort/run_queue.h"

#include "textio/decimal.h"

namespace linesort {

std::string next_run_name(int64_t& run_counter) {
  std::string name = "%tmp";
  textio::append_decimal(name, run_counter++);
  return name;
}

void discard_runs(run_queue& queue, textio::disk& d) {
  for (const std::string& name : queue) textio::remove_file(d, name);
  queue.clear();
}

}  // namespace linesort
