#include "route/write_store.h"

namespace route {

store_writer::store_writer(const record_store& store, platform::disk& d, platform::file_handle made,
                           const std::string& host_path)
    : store(store), file(d, std::move(made), dostext::direction::write, 1 << 16, host_path) {
  dostext::write_back_early(file);  // the sync at the end then has little left to wait for
}

write_event write_step(store_writer& w) {
  const auto records = w.store.records();
  const auto count = static_cast<int64_t>(records.size());
  if (w.all_handed) {
    if (!dostext::sync_stream(w.file) || !dostext::close_stream(w.file)) {
      w.cause = dostext::stream_failure(w.file, {});
      return write_event::failed;
    }
    return write_event::done;
  }
  if (w.written == count) {
    w.all_handed = true;
    return write_event::all_written;
  }
  if (w.file.error()) {
    w.cause = dostext::stream_failure(w.file, {});
    return write_event::failed;
  }
  // A record keeps a line as read: an LF, if any, is its last byte.
  dostext::write_whole_line(w.file, records[static_cast<size_t>(w.written)].text_view());
  ++w.written;
  return write_event::written;
}

}  // namespace route
