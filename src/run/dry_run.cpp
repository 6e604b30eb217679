/*
 * Runs the listing pass with a record store that lives only for this call, then shows the counts;
 * a failed pass returns through TRY before either closing text is shown.
 */
#include "run/dry_run.h"

#include "console/texts.h"
#include "route/listed_pass.h"
#include "route/record_store.h"

namespace run {

base::outcome<int> dry_run(dostext::text_stream& route, std::string_view route_path,
                           console::screen& out) {
  route::record_store store;
  const route::pass_counters counters = TRY(route::listed_pass(route, route_path, store, out));
  console::show(
      out, console::texts::final_counts(counters.total, counters.discarded, counters.duplicates));
  console::show(out, console::texts::nothing_changed);
  return 0;
}

}  // namespace run
