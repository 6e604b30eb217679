// The record writer: the kept lines, in order of first appearance of their call signs,
// into a new route file, one record a step.
#pragma once

#include <cstddef>
#include <string>

#include "base/outcome.h"
#include "dostext/text_stream.h"
#include "platform/disk.h"
#include "route/record_store.h"

namespace route {

/// What one step of the writer did.
enum class write_event : uint8_t {
  written,      // record number `written` handed to the file
  all_written,  // every record handed over; the next step hands the last bytes to the file
  done,         // every byte is handed to the file, which `file` holds for its owner to take
  failed,       // a write failed: `cause` says where and why
};

/// The writer as it stands between two steps: every record's line to `file`, a new file
/// open for writing at `host_path`. The caller made it, with the route file's mode and
/// owner, takes it back after `done` (`dostext::release_stream`) to bring it to stable
/// storage and put it in place, and deletes it after `failed`.
struct store_writer {
  store_writer(const record_store& store, platform::disk& d, platform::file_handle file,
               const std::string& host_path);

  const record_store& store;
  dostext::text_stream file;
  int64_t written = 0;
  bool all_handed = false;
  base::failure cause;  // after `failed`: the new file's host path and the system's answer
};

/// Takes the next step of the writer (inline, so that the caller's loop is compiled as one
/// with it).
inline write_event write_step(store_writer& w) {
  const auto records = w.store.records();
  const auto count = static_cast<int64_t>(records.size());
  if (w.all_handed) {
    if (!dostext::flush_stream(w.file)) {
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
