#include "run/record_writer.h"

#include "console/counter_line.h"
#include "console/texts.h"
#include "route/write_store.h"
#include "run/causes.h"

namespace run {

base::status write_records(const route::record_store& store, std::string_view route_path,
                           platform::file_handle& file, const std::string& host_path,
                           const console::run_context& io) {
  route::store_writer w(store, io.d, std::move(file), host_path);
  console::show(io.out, console::texts::line_end);
  // Its number counted up record by record; where only some states are drawn (quiet, a
  // terminal), laid out only for those, and for the last one before the writer stops.
  console::counter_line progress = console::texts::record_progress(route_path);
  const bool every_state = console::shows_every_progress_state(io.out);
  int64_t shown = 0;
  const auto show_number = [&] {
    if (every_state || shown == w.written) return;
    progress.set(0, w.written);
    console::show_progress(io.out, progress.view(), true);
    shown = w.written;
  };
  for (;;) {
    switch (route::write_step(w)) {
      case route::write_event::written:
        if (every_state) {
          progress.count(0);
          console::show_progress(io.out, progress.view(), true);
        } else if (console::progress_due(io.out)) {
          show_number();
        }
        break;
      case route::write_event::all_written:
        show_number();
        break;
      case route::write_event::done:
        file = dostext::release_stream(w.file);
        return base::done{};
      case route::write_event::failed:
        show_number();
        return told(base::caused(base::failed_step::file_write, {}, std::move(w.cause)));
    }
  }
}

}  // namespace run
