#include "console/console.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "console/cp437.h"
#include "platform/clock.h"
#include "platform/signals.h"
#include "platform/standard_streams.h"
#include "platform/window_size.h"

namespace console {

namespace {
constexpr int64_t kRedrawIntervalNs = 40'000'000;  // 25 redraws a second
constexpr int kDotsInARow = 72;                    // quiet: the sort's dots per row

bool is_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Where a state too wide for `room` columns is cut: never inside a count, nor between a count
// and its label, so the fields (a label and its count) that do not fit go whole, from the
// right. Only the text after the last count (the writer's path) may be cut anywhere.
size_t cut_between_fields(std::string_view text, size_t room) {
  size_t last_count_end = 0;
  size_t fitting_count_end = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!is_digit(text[i]) || (i + 1 < text.size() && is_digit(text[i + 1]))) continue;
    last_count_end = i + 1;
    if (last_count_end <= room) fitting_count_end = last_count_end;
  }
  return room >= last_count_end ? room : fitting_count_end;
}

// A progress state made narrower for `room` columns, in steps, each only when the one before
// is not enough: the padding between its fields gone (runs of blanks made one blank); for a
// counter line (a state redrawn by its closing CR) its first word gone when another word of
// the same label follows it ("Record validi: 3" becomes "validi: 3"), then the blank after
// each colon; what is still too wide loses its fields from the right, whole
// (`cut_between_fields`). Blanks then fill the room, so that no part of a wider state drawn
// before stays on the row.
std::string narrowed(std::string_view state, size_t room, bool counters) {
  std::string text;
  text.reserve(state.size());
  for (const char c : state)
    if (c != ' ' || text.empty() || text.back() != ' ') text += c;
  if (counters && text.size() > room) {
    size_t word_end = 0;
    while (word_end < text.size() && is_letter(text[word_end])) ++word_end;
    size_t next = word_end;
    while (next < text.size() && text[next] == ' ') ++next;
    if (word_end > 0 && next > word_end && next < text.size() && is_letter(text[next]))
      text.erase(0, next);
  }
  if (counters && text.size() > room) {
    std::string tight;
    tight.reserve(text.size());
    for (const char c : text)
      if (c != ' ' || tight.empty() || tight.back() != ':') tight += c;
    text = std::move(tight);
  }
  if (text.size() > room) text.resize(cut_between_fields(text, room));
  text.resize(room, ' ');
  return text;
}
}  // namespace

screen::screen(int fd, bool terminal, upper_half shown_as, int columns)
    : fd_(fd),
      terminal_(terminal),
      progress_direct_(!terminal),
      follow_window_(terminal && columns == kFollowWindow),
      shown_as_(terminal ? shown_as : upper_half::as_bytes),
      columns_(columns) {
  if (follow_window_) {
    platform::watch_window_size();
    columns_ = platform::terminal_columns(fd);
  }
}

screen::screen(std::string* capture) : capture_(capture) {}

screen::screen(screen&& other) noexcept
    : fd_(other.fd_),
      terminal_(other.terminal_),
      quiet_(other.quiet_),
      progress_direct_(other.progress_direct_),
      follow_window_(other.follow_window_),
      shown_as_(other.shown_as_),
      columns_(other.columns_),
      last_(other.last_),
      dots_(other.dots_),
      write_error_(other.write_error_),
      capture_(other.capture_),
      out_(std::move(other.out_)),
      out_used_(std::exchange(other.out_used_, 0)),
      pending_(std::move(other.pending_)),
      shown_state_(std::move(other.shown_state_)),
      reserve_(other.reserve_),
      last_redraw_ns_(other.last_redraw_ns_) {
  other.pending_.clear();
}

screen::~screen() {
  flush_console(*this);
}

screen screen::standard_output() {
  // A standard descriptor closed at start (vaskel >&-) would be handed to the next file
  // opened, and console text would land in HROUTE.SYS or a run file. Each closed one is
  // held open on /dev/null first, so files always get descriptors of their own.
  platform::hold_standard_descriptors();
  // A reader that goes away (a pipe into head, a closed terminal window) must not end the
  // run between two file operations: a write to it then fails with EPIPE, the console
  // loses that text and the run goes on.
  platform::ignore_broken_pipe();
  const bool terminal = platform::is_terminal(platform::kStandardOutput);
  if (!terminal) return screen(platform::kStandardOutput, false, upper_half::as_bytes);
  const bool utf8 = platform::locale_is_utf8();
  return screen(platform::kStandardOutput, true, utf8 ? upper_half::as_utf8 : upper_half::as_ascii,
                kFollowWindow);
}

void screen::hand_over() {
  if (capture_ != nullptr) {
    capture_->append(out_.get(), out_used_);
  } else {
    // A console that cannot take text loses it; the run goes on.
    const int error = platform::write_fully(fd_, std::string_view(out_.get(), out_used_));
    if (write_error_ == 0) write_error_ = error;
  }
  out_used_ = 0;
}

void screen::put(std::string_view bytes) {
  while (!bytes.empty()) {
    if (out_used_ == kBufferSize) hand_over();
    const size_t take = std::min(bytes.size(), kBufferSize - out_used_);
    std::memcpy(out_.get() + out_used_, bytes.data(), take);
    out_used_ += take;
    bytes.remove_prefix(take);
  }
}

// Quiet, the text as a log keeps it: no bell, no empty line, and the sort's dots (each
// shown on its own) in rows of at most 72.
void screen::emit(std::string_view bytes) {
  if (!quiet_) {
    emit_shown(bytes);
    return;
  }
  std::string kept;
  kept.reserve(bytes.size() + 1);
  if (bytes == ".") {
    if (dots_ == kDotsInARow) {
      kept += '\n';
      dots_ = 0;
    }
    ++dots_;
  } else if (!bytes.empty()) {
    dots_ = 0;
  }
  char last = last_;
  for (const char c : bytes) {
    if (c == '\a' || (c == '\n' && last == '\n')) continue;
    kept += c;
    last = c;
  }
  emit_shown(kept);
}

void screen::emit_shown(std::string_view bytes) {
  if (bytes.empty()) return;
  last_ = bytes.back();
  switch (shown_as_) {
    case upper_half::as_bytes:
      put(bytes);
      return;
    case upper_half::as_utf8: {
      std::string encoded;
      for (const char c : bytes) append_cp437_as_utf8(encoded, static_cast<unsigned char>(c));
      put(encoded);
      return;
    }
    case upper_half::as_ascii: {
      std::string plain(bytes);
      for (char& c : plain) c = cp437_ascii_stand_in(static_cast<unsigned char>(c));
      put(plain);
      return;
    }
  }
}

// A progress state as the screen shows it: on a terminal narrowed to the window's width, less
// the room kept for the text that closes it on its row, so that neither a redraw nor the
// final state wraps onto a new row. The CRs that return to column 1 take no room.
void screen::fit_pending() {
  if (follow_window_ && platform::window_size_changed()) columns_ = platform::terminal_columns(fd_);
  const size_t reserve = std::exchange(reserve_, 0);
  if (columns_ <= 0) return;
  const size_t lead = pending_.starts_with('\r') ? 1 : 0;
  const size_t trail = pending_.ends_with('\r') && pending_.size() > lead ? 1 : 0;
  const size_t visible = pending_.size() - lead - trail;
  const size_t columns = static_cast<size_t>(columns_);
  const size_t room = columns > reserve ? columns - reserve : 0;
  if (visible <= room) return;
  pending_ = std::string(lead, '\r') +
             narrowed(std::string_view(pending_).substr(lead, visible), room, trail == 1) +
             std::string(trail, '\r');
}

// Text about to follow a progress state on its row: the state is cut so that both fit, and
// one already shown too wide for that is drawn again from column 1.
void screen::make_room(std::string_view text) {
  const size_t on_row = std::min(text.find_first_of("\r\n"), text.size());
  if (on_row == 0 || columns_ <= 0 || on_row >= static_cast<size_t>(columns_)) return;
  // A state that returns to column 1 itself (a counter line) is written over by the text.
  if (pending_.ends_with('\r')) return;
  if (pending_.empty()) {
    const bool redrawable = shown_state_.starts_with('\r') && !shown_state_.ends_with('\r');
    if (!redrawable || shown_state_.size() - 1 + on_row <= static_cast<size_t>(columns_)) return;
    pending_ = shown_state_;
  }
  reserve_ = on_row;
}

void screen::emit_pending() {
  if (pending_.empty()) return;
  if (quiet_) {
    // Only the final state, once: from column 1 on a row of its own already, and a route
    // pass state ended by a line end.
    if (pending_.front() == '\r') pending_.erase(0, 1);
    if (!pending_.empty() && pending_.back() == '\r') pending_.back() = '\n';
    emit(pending_);
  } else {
    shown_state_ = pending_;
    fit_pending();
    emit(pending_);
  }
  pending_.clear();
}

void show(screen& c, std::string_view text) {
  if (c.terminal_ && !c.quiet_) c.make_room(text);
  c.emit_pending();
  c.emit(text);
  c.shown_state_.clear();
  if (c.terminal_) c.hand_over();
}

// A progress state the buffer has no room for, or any state on a terminal or quiet: there
// the newest state waits. On a terminal it is shown when the last redraw is long enough
// ago; quiet, only when other text follows or at the end.
void screen::redraw(std::string_view text, bool from_column_1) {
  if (progress_direct_) {
    emit(text);
    return;
  }
  pending_.clear();
  if (from_column_1) pending_ += '\r';
  pending_.append(text);
  if (quiet_) return;
  const int64_t now = platform::monotonic_coarse_ns();
  if (now - last_redraw_ns_ < kRedrawIntervalNs) return;
  last_redraw_ns_ = now;
  emit_pending();
  hand_over();
}

bool screen::redraw_due() const {
  return platform::monotonic_coarse_ns() - last_redraw_ns_ >= kRedrawIntervalNs;
}

bool row_fits(screen& c, size_t width) {
  if (!c.terminal_) return true;
  if (c.follow_window_ && platform::window_size_changed())
    c.columns_ = platform::terminal_columns(c.fd_);
  return c.columns_ <= 0 || width <= static_cast<size_t>(c.columns_);
}

void flush_console(screen& c) {
  c.emit_pending();
  if (c.out_used_ > 0) c.hand_over();
}

int write_error(const screen& c) {
  return c.write_error_;
}

void be_quiet(screen& c) {
  c.emit_pending();
  c.shown_state_.clear();
  c.quiet_ = true;
  c.progress_direct_ = false;
}

void end_on_new_line(screen& c) {
  c.emit_pending();
  if ((c.terminal_ || c.quiet_) && c.last_ != '\n') show(c, "\n");
}

}  // namespace console
