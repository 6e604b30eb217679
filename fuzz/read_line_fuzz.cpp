// The bounded line read under the DOS text rules, on any bytes, at any capacity and stream
// buffer size: every piece fits the capacity, only a piece's last byte may be an LF, no CR
// or Ctrl-Z is ever delivered, and the pieces together are the data up to the first Ctrl-Z
// with every CR dropped.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "dostext/text_stream.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const size_t capacity = 2 + (data[0] | (data[1] << 8)) % 1100;
  const size_t buffer_size = 1 + data[2] % 97;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 3, size - 3);

  const int fd = ::memfd_create("route", 0);
  fuzz::expect(fd >= 0, "memfd_create");
  fuzz::expect(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
               "write");
  ::lseek(fd, 0, SEEK_SET);
  platform::disk d;
  dostext::text_stream stream(d, platform::file_handle(fd), dostext::direction::read, buffer_size);
  dostext::line_buffer line(capacity);

  std::string expected;
  for (const char c : bytes) {
    if (c == 0x1A) break;
    if (c != '\r') expected += c;
  }
  std::string delivered;
  while (dostext::read_line(stream, line)) {
    const std::string_view piece = line.view();
    fuzz::expect(!piece.empty() && piece.size() <= capacity - 1, "piece size");
    const size_t lf = piece.find('\n');
    fuzz::expect(lf == std::string_view::npos || lf == piece.size() - 1, "LF inside a piece");
    // A piece ends at its LF, or at the capacity, or at the end of the data.
    fuzz::expect(lf != std::string_view::npos || piece.size() == capacity - 1 ||
                     delivered.size() + piece.size() == expected.size(),
                 "piece cut short");
    fuzz::expect(piece.find('\r') == std::string_view::npos, "CR delivered");
    fuzz::expect(piece.find('\x1A') == std::string_view::npos, "Ctrl-Z delivered");
    delivered.append(piece);
  }
  fuzz::expect(!stream.error(), "read failure on memory");
  fuzz::expect(delivered == expected, "pieces differ from the data");
  fuzz::expect(!dostext::read_line(stream, line), "a line after the end");
  return 0;
}
