// Files under the DOS text rules: CR dropped and Ctrl-Z ending the data on reading, LF
// written as CR LF; plus the block transfers of the fallback copy, which move bytes
// unchanged. A stream reads an existing regular file or writes a file it made new. Errors are
// sticky and keep the system's answer.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/outcome.h"
#include "platform/disk.h"

namespace dostext {

enum class direction { read, write };

/// The buffer of a bounded line read: a piece holds at most capacity - 1 bytes, and a NUL
/// follows it.
struct line_buffer {
  explicit line_buffer(size_t capacity)
      : bytes(std::make_unique<char[]>(capacity)), capacity(capacity) {}
  std::string_view view() const { return {bytes.get(), length}; }

  std::unique_ptr<char[]> bytes;
  size_t capacity;
  size_t length = 0;
};

/// An open file with a direction, a sticky error state and an end state.
class text_stream {
 public:
  text_stream(platform::disk& d, platform::file_handle file, direction way, size_t buffer_size,
              std::string host_path = {});
  text_stream(text_stream&&) noexcept = default;
  text_stream& operator=(text_stream&&) noexcept = default;
  ~text_stream();

  bool error() const { return error_; }
  /// The system's answer to the transfer that set the error state.
  int error_number() const { return error_number_; }
  const std::string& host_path() const { return host_path_; }
  bool at_end() const { return end_ && pos_ == len_; }
  const platform::file_handle& file() const { return file_; }
  /// Where in the file the Ctrl-Z stands that ended a read's data; -1 while none has.
  int64_t end_of_data_offset() const { return end_of_data_at_; }

 private:
  friend bool read_line(text_stream& s, line_buffer& line);
  friend std::string_view read_line_view(text_stream& s, line_buffer& line);
  friend size_t read_block(text_stream& s, char* data, size_t size);
  friend ptrdiff_t read_raw_at(text_stream& s, int64_t offset, char* data, size_t size);
  friend bool write_text(text_stream& s, std::string_view bytes);
  friend bool write_line(text_stream& s, std::string_view bytes);
  friend bool write_whole_line(text_stream& s, std::string_view line);
  friend bool write_block(text_stream& s, std::string_view bytes);
  friend bool flush_stream(text_stream& s);
  friend void write_back_early(text_stream& s);
  friend bool close_stream(text_stream& s);
  friend platform::file_handle release_stream(text_stream& s);
  friend base::outcome<platform::file_mark> read_to_end_mark(text_stream& s);
  bool refill();
  bool read_more();
  // The next line, when it lies whole in the bytes read: ending in LF or CR LF (the CR
  // overwritten by the LF), with no other CR and no Ctrl-Z, within capacity - 1 bytes. The
  // stream moves past it; empty, and the stream where it was, for any other line.
  std::string_view take_whole_line(size_t capacity);
  void put(std::string_view bytes);
  void fail(int error_number);

  platform::disk* disk_;
  platform::file_handle file_;
  bool writing_;
  bool error_ = false;
  int error_number_ = 0;
  std::string host_path_;
  bool end_ = false;
  int64_t taken_ = 0;            // bytes read from the file into the buffer so far
  int64_t end_of_data_at_ = -1;  // the file offset of the Ctrl-Z that ended the data
  bool line_open_ = false;       // the last byte written was not a line end
  bool write_back_early_ = false;
  int64_t handed_over_ = 0;   // bytes given to the file so far
  int64_t written_back_ = 0;  // of them, those whose write-out has been started
  std::unique_ptr<char[]> buffer_;
  size_t buffer_size_;
  size_t pos_ = 0;
  size_t len_ = 0;
  platform::file_mark end_mark_{};  // taken as a read gave the end of the file
};

/// Opens an existing regular file for reading. On failure, the host path and the system's
/// answer, with no message: the caller chooses its message.
base::outcome<text_stream> open_stream(platform::disk& d, const std::string& host_path,
                                       size_t buffer_size = 1 << 16);

/// Makes a new file for writing, with `create_mode`; a name already taken fails.
base::outcome<text_stream> create_stream(platform::disk& d, const std::string& host_path,
                                         mode_t create_mode = 0666, size_t buffer_size = 1 << 16);

/// The failure of a stream's transfer, with the caller's message.
base::failure stream_failure(const text_stream& s, std::string message);

/// The bounded line read of a text stream: CR dropped, Ctrl-Z ending the data; stores bytes
/// until an LF has been stored or capacity - 1 bytes have been, keeping the LF, then a NUL. False
/// when the data ends before any byte, or on a read failure. Binary streams use `read_block`.
bool read_line(text_stream& s, line_buffer& line);

/// The line `read_line` would give, without copying it where that can be avoided: a line that
/// lies whole in the stream's buffer, ending in LF or CR LF with no other CR and no Ctrl-Z
/// before it, is given as a view into that buffer (its CR overwritten by the LF); any other
/// line is read into `line` by `read_line`. Empty when `read_line` would give no line. The
/// view holds until the next read from the stream.
std::string_view read_line_view(text_stream& s, line_buffer& line);

/// For a read stream whose data has ended: the state of its file at the moment a read gave
/// the end of the file, with the count of bytes read, to tell later whether the file changed
/// after it was read. Where a Ctrl-Z ended the data, the rest of the file is read and dropped, so
/// that the mark stands for the whole file. Fails on a read failure, or where the file's state
/// could not be taken as the read gave its end (which fails that read), with the host path and
/// the system's answer and no message.
base::outcome<platform::file_mark> read_to_end_mark(text_stream& s);

/// Binary read of up to `size` bytes; fewer only at the end or on a read failure.
size_t read_block(text_stream& s, char* data, size_t size);

/// The file's own bytes from `offset` on, up to `size` of them, whatever the stream has read
/// or not (the bytes after the Ctrl-Z that ended its data, for one). 0 at the end of the file;
/// -1 on a read failure, which sets the error state.
ptrdiff_t read_raw_at(text_stream& s, int64_t offset, char* data, size_t size);

/// Writes bytes to a text stream, every LF as CR LF. False once the error state is set.
/// Binary streams use `write_block`.
bool write_text(text_stream& s, std::string_view bytes);

/// Writes a line so that it never runs together with the line before: if the last line
/// written lacked its LF, a line end goes first.
bool write_line(text_stream& s, std::string_view bytes);

/// `write_line` of a line read whole, such as `read_line` gives: when its last byte is an LF
/// it is taken to be its only one, and the line goes out without a search for others; any
/// other line goes as `write_line` writes it.
bool write_whole_line(text_stream& s, std::string_view line);

/// Binary write of the bytes unchanged.
bool write_block(text_stream& s, std::string_view bytes);

/// Hands buffered bytes to the file. False if the error state is set.
bool flush_stream(text_stream& s);

/// Has the stream start the write-out of its file every few megabytes as it goes, for a
/// file that will be brought to stable storage when complete.
void write_back_early(text_stream& s);

/// Flushes and closes. False if any transfer of the stream failed.
bool close_stream(text_stream& s);

/// Flushes and hands the file back, for its owner to bring to stable storage and put in
/// place; the stream is left without a file. `error()` says whether any transfer failed.
platform::file_handle release_stream(text_stream& s);

}  // namespace dostext
