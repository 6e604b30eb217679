// The console: standard output only. Redirected, bytes go out unchanged and every progress
// line is written. On a terminal, text shows at once, a UTF-8 locale sees the code page 437
// characters the bytes stand for and any other locale plain ASCII stand-ins, progress
// redraws are limited to a few a second and narrowed to the window's width (a count is never
// cut: the fields that do not fit go whole), the final state of each progress line always
// shown and fitted with the text that closes it. Quiet, for logs, each progress line shows
// once, in its final state, with no empty line, no bell and the sort's dots in rows of at
// most 72.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace console {

/// How a terminal shows the bytes 0x80 to 0xFF of code page 437.
enum class upper_half { as_bytes, as_utf8, as_ascii };

class screen {
 public:
  /// The terminal's own width, asked again whenever its window changes size.
  static constexpr int kFollowWindow = -1;

  /// A console writing to file descriptor `fd`. On a terminal, progress lines are cut to
  /// `columns` (none when 0), or to the terminal's width with kFollowWindow.
  screen(int fd, bool terminal, upper_half shown_as, int columns = 0);
  /// A redirected console whose bytes are collected in `capture` (for tests).
  explicit screen(std::string* capture);
  screen(const screen&) = delete;
  /// Takes over the other console's text; the moved-from console has nothing left to flush.
  screen(screen&& other) noexcept;
  screen& operator=(const screen&) = delete;
  ~screen();

  /// Standard output, as the process found it. A broken pipe no longer ends the process,
  /// and a standard descriptor found closed is held open on /dev/null. On a terminal, the
  /// locale's character set tells how bytes from 0x80 up are shown, and the window's width
  /// is followed.
  static screen standard_output();

 private:
  // Bytes wait here until this many have gathered (or, on a terminal, until they are shown).
  static constexpr size_t kBufferSize = 1 << 16;

  friend void show(screen& c, std::string_view text);
  friend void show_progress(screen& c, std::string_view text, bool from_column_1);
  friend bool shows_every_progress_state(const screen& c);
  friend bool keeps_every_byte(const screen& c);
  friend bool progress_due(const screen& c);
  friend bool progress_ever_due(const screen& c);
  friend void flush_console(screen& c);
  friend bool row_fits(screen& c, size_t width);
  friend void be_quiet(screen& c);
  friend void end_on_new_line(screen& c);
  friend int write_error(const screen& c);
  void emit(std::string_view bytes);
  void emit_shown(std::string_view bytes);
  void make_room(std::string_view text);
  void emit_pending();
  void put(std::string_view bytes);
  void hand_over();
  void redraw(std::string_view text, bool from_column_1);
  void fit_pending();
  bool redraw_due() const;

  int fd_ = -1;
  bool terminal_ = false;
  bool quiet_ = false;
  // Progress goes straight into the buffer: redirected and not quiet.
  bool progress_direct_ = true;
  bool follow_window_ = false;  // the width is asked again when the window changes size
  upper_half shown_as_ = upper_half::as_bytes;
  int columns_ = 0;
  char last_ = '\n';  // the last byte shown
  int dots_ = 0;      // quiet: the dots that end the row shown
  int write_error_ = 0;
  std::string* capture_ = nullptr;
  std::unique_ptr<char[]> out_ = std::make_unique<char[]>(kBufferSize);
  size_t out_used_ = 0;
  std::string pending_;  // a progress redraw not yet shown
  // On a terminal: the progress state last shown, as it was before it was cut, while the
  // cursor still stands at its end; and the columns kept free for the text that follows it.
  std::string shown_state_;
  size_t reserve_ = 0;
  int64_t last_redraw_ns_ = INT64_MIN / 2;
};

/// Shows text.
void show(screen& c, std::string_view text);

/// Shows a message line: the text, then one more line end.
inline void show_message_line(screen& c, std::string_view text) {
  show(c, text);
  show(c, "\n");
}

/// Shows one state of a progress line. With `from_column_1` the cursor first returns to
/// column 1 of its row (`return_to_column_1`), which writes nothing when redirected.
/// Redirected, the route pass writes one for every line it reads: the text goes straight
/// into the buffer while it has room.
inline void show_progress(screen& c, std::string_view text, bool from_column_1) {
  if (c.progress_direct_ && text.size() <= screen::kBufferSize - c.out_used_) {
    std::memcpy(c.out_.get() + c.out_used_, text.data(), text.size());
    c.out_used_ += text.size();
    return;
  }
  c.redraw(text, from_column_1);
}

/// Whether every progress state shown is written out: redirected and not quiet. Otherwise a
/// progress state is only drawn when `progress_due` says so, or as the last one before other
/// text or the end, and a caller may leave out the states in between.
inline bool shows_every_progress_state(const screen& c) {
  return c.progress_direct_;
}

/// Whether the text shown reaches standard output byte for byte, as it always has when it is
/// redirected and not quiet. On a terminal and in a log the paths in it show their control
/// bytes as text instead (`texts::show_paths_escaped`).
inline bool keeps_every_byte(const screen& c) {
  return !c.terminal_ && !c.quiet_;
}

/// Whether a progress state shown now would be drawn at once: on a terminal, when the last
/// redraw is long enough ago; never when quiet.
inline bool progress_due(const screen& c) {
  if (c.progress_direct_) return true;
  return !c.quiet_ && c.redraw_due();
}

/// Whether `progress_due` may ever say yes: not when quiet.
inline bool progress_ever_due(const screen& c) {
  return c.progress_direct_ || !c.quiet_;
}

/// Whether a row of `width` columns shows unbroken: always when redirected; on a terminal
/// when its window is that wide (asked again if it changed size), or its width is unknown.
bool row_fits(screen& c, size_t width);

/// Hands everything shown so far to standard output.
void flush_console(screen& c);

/// From now on no progress state is shown but the last of each progress line, when other
/// text follows or at the end: a route pass state with its closing CR turned into a line
/// end, a writer state without its return to column 1.
void be_quiet(screen& c);

/// The system's error number for the first text that standard output did not take, or 0.
/// Known once the text has been handed over (flush_console).
int write_error(const screen& c);

/// On a terminal, and quiet, ends the text shown with a line end unless it ends with one, so
/// that what comes after starts at the beginning of a line.
void end_on_new_line(screen& c);

}  // namespace console
