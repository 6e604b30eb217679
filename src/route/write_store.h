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
  all_written,  // every record handed over; the next step puts the file on stable storage
  done,         // the file is on stable storage and closed
  failed,       // a write, the sync or the close failed: `cause` says where and why
};

/// The writer as it stands between two steps: every record's line to `file`, a new file
/// open for writing at `host_path`. The caller made it, with the route file's mode and
/// owner, puts it in place after `done`, and deletes it after `failed`.
struct store_writer {
  store_writer(const record_store& store, platform::disk& d, platform::file_handle file,
               const std::string& host_path);

  const record_store& store;
  dostext::text_stream file;
  int64_t written = 0;
  bool all_handed = false;
  base::failure cause;  // after `failed`: the new file's host path and the system's answer
};

/// Takes the next step of the writer.
write_event write_step(store_writer& w);

}  // namespace route
