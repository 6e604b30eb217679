// The record writer as a run shows it: a line end, then a progress line counting the
// records written.
#pragma once

#include <string>
#include <string_view>

#include "base/outcome.h"
#include "console/run_context.h"
#include "platform/disk.h"
#include "route/record_store.h"

namespace run {

/// Writes every record's line to `file`, a new file open for writing at `host_path`, showing
/// `route_path` in its progress line. Every byte is handed to the file when this returns, and
/// `file` holds it again; the caller made it, with the route file's mode and owner, brings it
/// to stable storage, puts it in place and shows "  ok.". A failure carries the new file's
/// host path and the system's answer, and leaves the file for the caller to delete.
base::status write_records(const route::record_store& store, std::string_view route_path,
                           platform::file_handle& file, const std::string& host_path,
                           const console::run_context& io);

}  // namespace run
