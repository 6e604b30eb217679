/*
 * Goes over the tail twice from the same offset, through one block buffer: the first pass stops at
 * the first block holding anything but Ctrl-Z, CR and LF, and only then does the second show the
 * lines. A line may span blocks, so line_open, number and entry live outside the block loop.
 */
#include "route/listed_tail.h"

#include <memory>
#include <string>

#include "console/interruption.h"
#include "console/texts.h"

namespace route {

namespace {

// The file is read this many bytes at a time, and an entry is shown in parts of about this
// size, so that a long tail without line ends takes no more memory than that.
constexpr size_t kBlock = 1 << 16;

bool ends_data_only(std::string_view bytes) {
  for (const char c : bytes)
    if (c != 0x1A && c != '\r' && c != '\n') return false;
  return true;
}

}  // namespace

base::status list_after_end(dostext::text_stream& route, int64_t ctrl_z_line,
                            std::string_view route_path, console::screen& out) {
  const int64_t start = route.end_of_data_offset();
  // A negative offset means that no Ctrl-Z ended the data.
  if (start < 0) return base::done{};
  const auto block = std::make_unique_for_overwrite<char[]>(kBlock);
  const auto failed = [&] {
    return dostext::stream_failure(route, console::texts::cannot_read_route(route_path));
  };

  // Whether anything but the usual ending follows.
  bool worth_listing = false;
  for (int64_t at = start; !worth_listing;) {
    const ptrdiff_t n = dostext::read_raw_at(route, at, block.get(), kBlock);
    if (n < 0) return failed();
    if (n == 0) break;
    worth_listing = !ends_data_only({block.get(), static_cast<size_t>(n)});
    at += n;
  }
  if (!worth_listing) return base::done{};

  int64_t number = ctrl_z_line;
  std::string entry;
  bool line_open = false;
  for (int64_t at = start;;) {
    if (console::interrupted()) return console::interruption_failure();
    const ptrdiff_t n = dostext::read_raw_at(route, at, block.get(), kBlock);
    if (n < 0) return failed();
    if (n == 0) break;
    at += n;
    std::string_view rest(block.get(), static_cast<size_t>(n));
    while (!rest.empty()) {
      // The start is written only once a byte of the line is there, so a tail ending in LF gets no
      // empty entry after it.
      if (!line_open) {
        entry += console::texts::dropped_line_start(number, console::texts::reason_after_end);
        line_open = true;
      }
      const size_t end = rest.find('\n');
      std::string_view text = rest.substr(0, end);
      // Text is appended in the stretches between CR bytes, which drops each CR wherever it
      // stands.
      for (size_t cr; (cr = text.find('\r')) != std::string_view::npos;) {
        console::texts::append_shown_bytes(entry, text.substr(0, cr));
        text.remove_prefix(cr + 1);
      }
      console::texts::append_shown_bytes(entry, text);
      // Without an LF the line stays open, and the next block continues it with no second start.
      if (end == std::string_view::npos) break;
      entry += '\n';
      line_open = false;
      ++number;
      rest.remove_prefix(end + 1);
      // Short lines each add a number and a reason, so one block's entries can far outgrow the
      // block; they are shown in between.
      if (entry.size() >= kBlock) {
        console::show(out, entry);
        entry.clear();
      }
    }
    console::show(out, entry);
    entry.clear();
  }
  // Ends a last line that had no LF.
  if (line_open) entry += '\n';
  console::show(out, entry);
  return base::done{};
}

}  // namespace route
