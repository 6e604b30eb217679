#include "maintenance/write_store.h"

#include <cstring>

#include "textio/decimal.h"
#include "textio/text_stream.h"

namespace maintenance {

textio::failure write_failure() { return {"\nErrore in scrittura\n\a\n"}; }

textio::status write_store(const record_store& store, std::string_view route_path,
                           const std::string& host_path, const textio::file_owner& owner,
                           textio::console& out, textio::disk& d) {
  std::optional<textio::text_stream> file =
      textio::open_stream(d, host_path, textio::open_mode::write_text, owner.mode);
  if (!file || !textio::apply_owner(file->file(), owner)) return write_failure();

  textio::show(out, "\n");
  // "Scrivo il record # %-7d in %s", built once and renumbered for each record.
  std::string progress = "Scrivo il record # ";
  const size_t number_at = progress.size();
  const std::string tail = " in " + std::string(route_path);
  progress.resize(number_at + textio::kMaxDecimal + 8 + tail.size());
  int64_t number = 0;
  for (const route_record& record : store.records()) {
    if (file->error()) return write_failure();
    char* p = textio::put_padded(progress.data() + number_at, ++number, 7, true);
    std::memcpy(p, tail.data(), tail.size());
    p += tail.size();
    textio::show_progress(out, {progress.data(), static_cast<size_t>(p - progress.data())}, true);
    textio::write_line(*file, record.text_view());
  }
  if (!textio::sync_stream(*file) || !textio::close_stream(*file) ||
      !textio::sync_parent_directory(d, host_path))
    return write_failure();
  textio::show(out, "  ok.");
  return textio::done{};
}

}  // namespace maintenance
