#include "route/listed_tail.h"

namespace route {

namespace {

// The file is read this many bytes at a time, so that a long tail without line ends takes
// no more memory than that.
constexpr size_t kBlock = 1 << 16;

bool ends_data_only(std::string_view bytes) {
  for (const char c : bytes)
    if (c != 0x1A && c != '\r' && c != '\n') return false;
  return true;
}

tail_event failed(tail& t) {
  t.cause = dostext::stream_failure(t.route, {});
  return tail_event::failed;
}

// Whether anything but the usual ending follows; false on a read failure, which the stream
// then tells.
bool worth_listing(tail& t, int64_t start) {
  for (int64_t at = start;;) {
    const ptrdiff_t n = dostext::read_raw_at(t.route, at, t.block.get(), kBlock);
    if (n <= 0) return false;
    if (!ends_data_only({t.block.get(), static_cast<size_t>(n)})) return true;
    at += n;
  }
}

}  // namespace

tail_event tail_step(tail& t) {
  if (!t.started) {
    t.started = true;
    const int64_t start = t.route.end_of_data_offset();
    if (start < 0) return tail_event::end;
    t.block = std::make_unique_for_overwrite<char[]>(kBlock);
    if (!worth_listing(t, start)) return t.route.error() ? failed(t) : tail_event::end;
    t.at = start;
    return tail_event::block_end;
  }
  if (!t.in_block) {
    const ptrdiff_t n = dostext::read_raw_at(t.route, t.at, t.block.get(), kBlock);
    if (n < 0) return failed(t);
    if (n == 0) return tail_event::end;
    t.at += n;
    t.rest = {t.block.get(), static_cast<size_t>(n)};
    t.in_block = true;
  }
  if (t.rest.empty()) {
    t.in_block = false;
    return tail_event::block_end;
  }
  if (!t.line_open) {
    t.line_open = true;
    return tail_event::line_start;
  }
  if (t.rest.front() == '\n') {
    t.rest.remove_prefix(1);
    t.line_open = false;
    ++t.number;
    return tail_event::line_end;
  }
  if (t.rest.front() == '\r') {
    const size_t n = t.rest.find_first_not_of('\r');
    t.rest.remove_prefix(n == std::string_view::npos ? t.rest.size() : n);
    return tail_step(t);
  }
  const size_t stop = t.rest.find_first_of("\r\n");
  t.text = t.rest.substr(0, stop);
  t.rest.remove_prefix(t.text.size());
  return tail_event::text;
}

}  // namespace route
