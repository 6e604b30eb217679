// The console: standard output only. Redirected, bytes go out unchanged and every progress
// line is written. On a terminal, text shows at once, a UTF-8 locale sees the code page 437
// characters the bytes stand for, and progress redraws are limited to a few a second, the
// final state of each progress line always shown.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace console {

class screen {
 public:
  /// A console writing to file descriptor `fd`.
  screen(int fd, bool terminal, bool utf8);
  /// A redirected console whose bytes are collected in `capture` (for tests).
  explicit screen(std::string* capture);
  screen(const screen&) = delete;
  /// Takes over the other console's text; the moved-from console has nothing left to flush.
  screen(screen&& other) noexcept;
  screen& operator=(const screen&) = delete;
  ~screen();

  /// Standard output, as the process found it. A broken pipe no longer ends the process,
  /// and a standard descriptor found closed is held open on /dev/null.
  static screen standard_output();

 private:
  // Bytes wait here until this many have gathered (or, on a terminal, until they are shown).
  static constexpr size_t kBufferSize = 1 << 16;

  friend void show(screen& c, std::string_view text);
  friend void show_progress(screen& c, std::string_view text, bool from_column_1);
  friend void flush_console(screen& c);
  void emit(std::string_view bytes);
  void emit_pending();
  void put(std::string_view bytes);
  void hand_over();
  void redraw(std::string_view text, bool from_column_1);

  int fd_ = -1;
  bool terminal_ = false;
  bool utf8_ = false;
  std::string* capture_ = nullptr;
  std::unique_ptr<char[]> out_ = std::make_unique<char[]>(kBufferSize);
  size_t out_used_ = 0;
  std::string pending_;  // a progress redraw not yet shown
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
  if (!c.terminal_ && text.size() <= screen::kBufferSize - c.out_used_) {
    std::memcpy(c.out_.get() + c.out_used_, text.data(), text.size());
    c.out_used_ += text.size();
    return;
  }
  c.redraw(text, from_column_1);
}

/// Hands everything shown so far to standard output.
void flush_console(screen& c);

}  // namespace console
