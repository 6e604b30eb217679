#include "dostext/text_stream.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dostext {

namespace {
constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kEndOfData = 0x1A;  // Ctrl-Z
// How many bytes handed to the file wait before their write-out is started.
constexpr int64_t kWritebackStep = 1 << 20;

// Where the first LF, CR or Ctrl-Z lies among the 16 bytes at `p`; 16 when there is none.
size_t plain_run_16(const char* p) {
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(kLineFeed)),
                                                 _mm_cmpeq_epi8(v, _mm_set1_epi8(kCarriageReturn))),
                                    _mm_cmpeq_epi8(v, _mm_set1_epi8(kEndOfData)));
  const unsigned marks = static_cast<unsigned>(_mm_movemask_epi8(hits));
  return marks == 0 ? 16 : static_cast<size_t>(std::countr_zero(marks));
#else
  // A word at a time: a byte equal to c is a zero byte of word ^ (c repeated), and a byte
  // b of v is zero exactly when neither (b & 0x7F) + 0x7F nor b itself has its high bit set.
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kLows = 0x7F7F7F7F7F7F7F7Full;
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  const auto zero_bytes = [](uint64_t v) { return ~(((v & kLows) + kLows) | v) & kHighs; };
  for (size_t half = 0; half < 16; half += 8) {
    uint64_t word;
    std::memcpy(&word, p + half, 8);
    const uint64_t marks = zero_bytes(word ^ (kOnes * kLineFeed)) |
                           zero_bytes(word ^ (kOnes * kCarriageReturn)) |
                           zero_bytes(word ^ (kOnes * static_cast<uint8_t>(kEndOfData)));
    if (marks == 0) continue;
    if constexpr (std::endian::native == std::endian::little)
      return half + static_cast<size_t>(std::countr_zero(marks)) / 8;
    else
      return half + static_cast<size_t>(std::countl_zero(marks)) / 8;
  }
  return 16;
#endif
}

// How many bytes from p on, up to `size`, come before the first LF, CR or Ctrl-Z.
size_t plain_run(const char* p, size_t size) {
  size_t n = 0;
  for (; n + 16 <= size; n += 16) {
    const size_t plain = plain_run_16(p + n);
    if (plain < 16) return n + plain;
  }
  while (n < size && p[n] != kLineFeed && p[n] != kCarriageReturn && p[n] != kEndOfData) ++n;
  return n;
}
}  // namespace

text_stream::text_stream(platform::disk& d, platform::file_handle file, direction way,
                         size_t buffer_size, std::string host_path)
    : disk_(&d),
      file_(std::move(file)),
      writing_(way == direction::write),
      host_path_(std::move(host_path)),
      buffer_(std::make_unique_for_overwrite<char[]>(buffer_size)),
      buffer_size_(buffer_size) {}

text_stream::~text_stream() {
  // A stream closed by its owner has no file left; one dropped on a failure path still
  // hands its bytes over, as closing a file does.
  if (file_.valid() && writing_) flush_stream(*this);
}

base::outcome<text_stream> open_stream(platform::disk& d, const std::string& host_path,
                                       size_t buffer_size) {
  platform::file_handle f = platform::open_for_reading(d, host_path);
  if (!f.valid()) return base::failure{{}, host_path, f.error()};
  return text_stream(d, std::move(f), direction::read, buffer_size, host_path);
}

base::outcome<text_stream> create_stream(platform::disk& d, const std::string& host_path,
                                         mode_t create_mode, size_t buffer_size) {
  platform::file_handle f = platform::create_exclusive(d, host_path, create_mode);
  if (!f.valid()) return base::failure{{}, host_path, f.error()};
  return text_stream(d, std::move(f), direction::write, buffer_size, host_path);
}

base::failure stream_failure(const text_stream& s, std::string message) {
  return {std::move(message), s.host_path(), s.error_number()};
}

void text_stream::fail(int error_number) {
  if (!error_) error_number_ = error_number;
  error_ = true;
}

bool text_stream::refill() {
  if (end_ || error_) return false;
  return read_more();
}

bool text_stream::read_more() {
  const ptrdiff_t n = platform::read_some(*disk_, file_, buffer_.get(), buffer_size_);
  pos_ = 0;
  len_ = 0;
  if (n < 0) {
    fail(errno);
    return false;
  }
  if (n == 0) {
    // The file's state at this very moment: a line appended from now on makes it differ. A
    // state that cannot be taken fails the read: nothing could tell later whether the file
    // changed.
    end_mark_ = platform::mark_end(*disk_, file_, taken_);
    end_ = true;
    if (end_mark_.error != 0) fail(end_mark_.error);
    return false;
  }
  len_ = static_cast<size_t>(n);
  taken_ += n;
  return true;
}

base::outcome<platform::file_mark> read_to_end_mark(text_stream& s) {
  // After a Ctrl-Z the bytes that follow are no data: they are read on and dropped.
  while (s.end_mark_.bytes_read < 0 && !s.error_) s.read_more();
  s.pos_ = s.len_;
  if (s.error_) return stream_failure(s, {});
  return s.end_mark_;
}

bool read_line(text_stream& s, line_buffer& line) {
  line.length = 0;
  if (s.error_) return false;
  char* out = line.bytes.get();
  const size_t limit = line.capacity - 1;
  size_t n = 0;
  bool complete = false;
  while (n < limit && !complete) {
    if (s.pos_ == s.len_ && !s.refill()) break;
    const char* p = s.buffer_.get() + s.pos_;
    const char* const e = s.buffer_.get() + s.len_;
    while (p < e && n < limit) {
      // Sixteen bytes at a time: those up to the first LF, CR or Ctrl-Z are plain data.
      if (e - p >= 16 && limit - n >= 16) {
        std::memcpy(out + n, p, 16);  // room for them: limit - n >= 16
        const size_t plain = plain_run_16(p);
        p += plain;
        n += plain;
        if (plain == 16) continue;
      }
      const char c = *p++;
      if (c == kCarriageReturn) {
        // Most often the line end follows at once: take it in the same step.
        if (p < e && *p == kLineFeed && n < limit) {
          out[n++] = kLineFeed;
          ++p;
          complete = true;
          break;
        }
        continue;
      }
      if (c == kEndOfData) {
        // Nothing after Ctrl-Z is data; the stream stays at its end.
        s.end_ = true;
        s.end_of_data_at_ = s.taken_ - static_cast<int64_t>(s.len_) + (p - 1 - s.buffer_.get());
        p = e;
        complete = true;
        break;
      }
      out[n++] = c;
      if (c == kLineFeed) {
        complete = true;
        break;
      }
    }
    s.pos_ = static_cast<size_t>(p - s.buffer_.get());
  }
  out[n] = '\0';  // room for it: n <= limit
  if (s.error_ || n == 0) return false;
  line.length = n;
  return true;
}

namespace {
// A line that does not lie whole in the buffer, or needs bytes dropped, copied into `line`.
[[gnu::noinline]] std::string_view read_line_copy(text_stream& s, line_buffer& line) {
  if (!read_line(s, line)) return {};
  return line.view();
}
}  // namespace

[[gnu::always_inline]] inline std::string_view text_stream::take_whole_line(size_t capacity) {
  if (pos_ == len_) return {};
  char* const p = buffer_.get() + pos_;
  // The first LF, CR or Ctrl-Z among the bytes that fit in a line with its LF.
  const size_t window = std::min(len_ - pos_, capacity - 1);
  const size_t n = plain_run(p, window);
  if (n == window) return {};
  if (p[n] == kLineFeed) {
    pos_ += n + 1;
    return {p, n + 1};
  }
  if (p[n] == kCarriageReturn && pos_ + n + 1 < len_ && p[n + 1] == kLineFeed) {
    p[n] = kLineFeed;
    pos_ += n + 2;
    return {p, n + 1};
  }
  return {};
}

std::string_view read_line_view(text_stream& s, line_buffer& line) {
  if (!s.error_)
    if (const std::string_view whole = s.take_whole_line(line.capacity); !whole.empty())
      return whole;
  return read_line_copy(s, line);
}

size_t read_block(text_stream& s, char* data, size_t size) {
  size_t n = 0;
  while (n < size) {
    if (s.pos_ == s.len_ && !s.refill()) break;
    const size_t take = std::min(size - n, s.len_ - s.pos_);
    std::memcpy(data + n, s.buffer_.get() + s.pos_, take);
    s.pos_ += take;
    n += take;
  }
  return n;
}

ptrdiff_t read_raw_at(text_stream& s, int64_t offset, char* data, size_t size) {
  const ptrdiff_t n = platform::read_some_at(*s.disk_, s.file_, data, size, offset);
  if (n < 0) s.fail(errno);
  return n;
}

bool flush_stream(text_stream& s) {
  if (s.error_) return false;
  if (s.len_ > 0) {
    if (const platform::sys_result r =
            platform::write_all(*s.disk_, s.file_, s.buffer_.get(), s.len_);
        !r)
      s.fail(r.error);
    s.handed_over_ += static_cast<int64_t>(s.len_);
    s.len_ = 0;
    if (s.write_back_early_ && !s.error_ && s.handed_over_ - s.written_back_ >= kWritebackStep) {
      platform::start_writeback(*s.disk_, s.file_, s.written_back_,
                                s.handed_over_ - s.written_back_);
      s.written_back_ = s.handed_over_;
    }
  }
  return !s.error_;
}

void write_back_early(text_stream& s) {
  s.write_back_early_ = true;
}

void text_stream::put(std::string_view bytes) {
  while (!bytes.empty()) {
    if (len_ == buffer_size_ && !flush_stream(*this)) return;
    const size_t take = std::min(bytes.size(), buffer_size_ - len_);
    std::memcpy(buffer_.get() + len_, bytes.data(), take);
    len_ += take;
    bytes.remove_prefix(take);
  }
}

bool write_text(text_stream& s, std::string_view bytes) {
  if (s.error_) return false;
  if (bytes.empty()) return true;
  const bool ends_line = bytes.back() == kLineFeed;
  // Each LF goes out as CR LF; the bytes between line ends are copied in one piece. A
  // single line that fits in the buffer, its only LF at its end, goes in one step.
  const size_t room = s.buffer_size_ - s.len_;
  if (ends_line && bytes.size() < room &&
      std::memchr(bytes.data(), kLineFeed, bytes.size() - 1) == nullptr) {
    char* to = s.buffer_.get() + s.len_;
    std::memcpy(to, bytes.data(), bytes.size() - 1);
    to[bytes.size() - 1] = kCarriageReturn;
    to[bytes.size()] = kLineFeed;
    s.len_ += bytes.size() + 1;
    s.line_open_ = false;
    return true;
  }
  while (!bytes.empty() && !s.error_) {
    const void* found = std::memchr(bytes.data(), kLineFeed, bytes.size());
    if (found == nullptr) {
      s.put(bytes);
      break;
    }
    const size_t run = static_cast<size_t>(static_cast<const char*>(found) - bytes.data());
    s.put(bytes.substr(0, run));
    s.put("\r\n");
    bytes.remove_prefix(run + 1);
  }
  s.line_open_ = !ends_line;
  return !s.error_;
}

bool write_line(text_stream& s, std::string_view bytes) {
  if (s.line_open_ && !write_text(s, "\n")) return false;
  return write_text(s, bytes);
}

namespace {
// A whole line that does not fit in the buffer's room, or follows an open line.
[[gnu::noinline]] bool write_line_slowly(text_stream& s, std::string_view line) {
  return write_line(s, line);
}
}  // namespace

bool write_whole_line(text_stream& s, std::string_view line) {
  if (s.error_ || s.line_open_ || line.size() >= s.buffer_size_ - s.len_ || line.empty() ||
      line.back() != kLineFeed)
    return write_line_slowly(s, line);
  char* to = s.buffer_.get() + s.len_;
  std::memcpy(to, line.data(), line.size() - 1);
  to[line.size() - 1] = kCarriageReturn;
  to[line.size()] = kLineFeed;
  s.len_ += line.size() + 1;
  return true;
}

bool write_block(text_stream& s, std::string_view bytes) {
  if (s.error_) return false;
  s.put(bytes);
  return !s.error_;
}

platform::file_handle release_stream(text_stream& s) {
  if (s.writing_) flush_stream(s);
  return std::move(s.file_);
}

bool close_stream(text_stream& s) {
  if (s.writing_) flush_stream(s);
  s.file_ = platform::file_handle();
  return !s.error_;
}

}  // namespace dostext
