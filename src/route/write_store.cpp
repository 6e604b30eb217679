#include "route/write_store.h"

#include "console/counter_line.h"
#include "console/texts.h"
#include "dostext/text_stream.h"

namespace route {

namespace {

base::failure write_failure() {
  return {std::string(console::texts::write_failed)};
}

}  // namespace

base::status write_store(const record_store& store, std::string_view route_path,
                         const std::string& host_path, const platform::file_owner& owner,
                         console::screen& out, platform::disk& d) {
  std::optional<dostext::text_stream> file =
      dostext::open_stream(d, host_path, dostext::open_mode::write_text, owner.mode);
  if (!file || !platform::apply_owner(file->file(), owner)) return write_failure();
  dostext::write_back_early(*file);  // the sync before "  ok." then has little left to wait for

  console::show(out, console::texts::line_end);
  // Its number counted up record by record.
  console::counter_line progress = console::texts::record_progress(route_path);
  for (const route_record& record : store.records()) {
    if (file->error()) return write_failure();
    progress.count(0);
    console::show_progress(out, progress.view(), true);
    dostext::write_line(*file, record.text_view());
  }
  if (!dostext::sync_stream(*file) || !dostext::close_stream(*file) ||
      !platform::sync_parent_directory(d, host_path))
    return write_failure();
  console::show(out, console::texts::step_ok);
  return base::done{};
}

}  // namespace route
