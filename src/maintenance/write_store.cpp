#include "maintenance/write_store.h"

#include "textio/counter_line.h"
#include "textio/text_stream.h"

namespace maintenance {

textio::failure write_failure() {
  return {"\nErrore in scrittura\n\a\n"};
}

textio::status write_store(const record_store& store, std::string_view route_path,
                           const std::string& host_path, const textio::file_owner& owner,
                           textio::console& out, textio::disk& d) {
  std::optional<textio::text_stream> file =
      textio::open_stream(d, host_path, textio::open_mode::write_text, owner.mode);
  if (!file || !textio::apply_owner(file->file(), owner)) return write_failure();
  textio::write_back_early(*file);  // the sync before "  ok." then has little left to wait for

  textio::show(out, "\n");
  // "Scrivo il record # %-7d in %s", its number counted up record by record.
  textio::counter_line progress({"Scrivo il record # ", " in " + std::string(route_path)},
                                {{7, true}});
  for (const route_record& record : store.records()) {
    if (file->error()) return write_failure();
    progress.count(0);
    textio::show_progress(out, progress.view(), true);
    textio::write_line(*file, record.text_view());
  }
  if (!textio::sync_stream(*file) || !textio::close_stream(*file) ||
      !textio::sync_parent_directory(d, host_path))
    return write_failure();
  textio::show(out, "  ok.");
  return textio::done{};
}

}  // namespace maintenance
