#include "route/write_store.h"

#include "console/counter_line.h"
#include "console/texts.h"
#include "dostext/text_stream.h"

namespace route {

namespace {

std::string write_failure() {
  return std::string(console::texts::write_failed);
}

}  // namespace

base::status write_store(const record_store& store, std::string_view route_path,
                         platform::file_handle made, const std::string& host_path,
                         const console::run_context& io) {
  dostext::text_stream file(io.d, std::move(made), dostext::direction::write, 1 << 16, host_path);
  dostext::write_back_early(file);  // the sync at the end then has little left to wait for

  console::show(io.out, console::texts::line_end);
  // Its number counted up record by record; where only some states are drawn (quiet, a
  // terminal), laid out only for those, and for the last one before the writer stops.
  console::counter_line progress = console::texts::record_progress(route_path);
  const bool every_state = console::shows_every_progress_state(io.out);
  int64_t number = 0;
  int64_t shown = 0;
  const auto show_number = [&] {
    if (shown == number) return;
    progress.set(0, number);
    console::show_progress(io.out, progress.view(), true);
    shown = number;
  };
  for (const route_record& record : store.records()) {
    if (file.error()) {
      if (!every_state) show_number();
      return dostext::stream_failure(file, write_failure());
    }
    ++number;
    if (every_state) {
      progress.count(0);
      console::show_progress(io.out, progress.view(), true);
    } else if (console::progress_due(io.out)) {
      show_number();
    }
    // A record keeps a line as read: an LF, if any, is its last byte.
    dostext::write_whole_line(file, record.text_view());
  }
  if (!every_state) show_number();
  if (!dostext::sync_stream(file) || !dostext::close_stream(file))
    return dostext::stream_failure(file, write_failure());
  return base::done{};
}

}  // namespace route
