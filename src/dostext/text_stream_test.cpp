#include "dostext/text_stream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "test_support.h"

namespace dostext {
namespace {

using test_support::read_file;
using test_support::scratch_dir;
using test_support::write_file;

// An opened stream, or none.
std::optional<text_stream> opened(base::outcome<text_stream> o) {
  // A failed open becomes an empty optional, so a test can stop at its ASSERT before it touches a
  // stream that does not exist. The error itself is lost here; the test of open failures calls
  // `open_stream` and `create_stream` directly for that reason.
  if (!o.ok()) return std::nullopt;
  return std::move(o.value());
}

// A stream reading the file at `path`.
std::optional<text_stream> reading(platform::disk& d, const std::string& path,
                                   size_t buffer_size = 1 << 16) {
  return opened(open_stream(d, path, buffer_size));
}

// A stream writing a new file at `path`, whatever stood there before deleted first (not
// through the disk, so that the fault cases count the stream's operations only).
std::optional<text_stream> writing(platform::disk& d, const std::string& path,
                                   size_t buffer_size = 1 << 16) {
  ::unlink(path.c_str());
  // The stream is created exclusively, so a file left by an earlier round of the same test would
  // make this fail with EEXIST if it had not been unlinked.
  return opened(create_stream(d, path, 0666, buffer_size));
}

// Transfer buffers of one byte, a few bytes and the default size, so that every rule is also
// seen across the boundary of two reads or two writes.
constexpr size_t kBufferSizes[] = {1, 3, 1 << 16};

// How lines are read: by `read_line` or by `read_line_view`. Both give the same.
enum class way { copies, views };
constexpr way kWays[] = {way::copies, way::views};

const char* named(way w) {
  return w == way::copies ? "" : ", as views";
}

std::vector<std::string> read_lines(text_stream& s, line_buffer& line, way w) {
  std::vector<std::string> lines;
  switch (w) {
    case way::copies:
      while (read_line(s, line)) lines.emplace_back(line.view());
      break;
    case way::views:
      for (std::string_view v; !(v = read_line_view(s, line)).empty();) lines.emplace_back(v);
      break;
  }
  return lines;
}

std::vector<std::string> read_all(const std::string& path, size_t capacity, size_t buffer_size,
                                  platform::disk& d, way views) {
  std::optional<text_stream> s = reading(d, path, buffer_size);
  EXPECT_TRUE(s.has_value());
  std::vector<std::string> lines;
  if (!s) return lines;
  line_buffer line(capacity);
  lines = read_lines(*s, line, views);
  EXPECT_EQ(line.length, 0u);
  EXPECT_TRUE(close_stream(*s));
  return lines;
}

// One file and the pieces it must be read as. `capacity` counts the closing NUL, so a piece holds
// at most `capacity` - 1 bytes, its LF included.
struct read_case {
  const char* what;
  std::string file;
  size_t capacity;
  std::vector<std::string> lines;
};

TEST(TextStream, ReadsDosText) {
  const std::string x79(79, 'x');
  const std::string y1023(1023, 'y');
  // The long cases turn on the limit of 79 stored bytes at capacity 80. With 78 bytes and CR LF,
  // the LF is stored as byte 79 and the line is whole. With 79 bytes the piece is full before the
  // CR is looked at, so the next read drops the CR and gives a piece of just "\n". Dropped CRs do
  // not count: 40 x, ten CRs and 39 x still make one full piece.
  const read_case cases[] = {
      {"CR LF line ends", "A\r\nB\r\n", 80, {"A\n", "B\n"}},
      {"stray CR inside a line", "A\rB\n", 80, {"AB\n"}},
      {"CRs only before LF", "\r\r\n\r", 80, {"\n"}},
      {"Ctrl-Z ends the data",
       std::string("A\nB\x1A"
                   "C\n"),
       80,
       {"A\n", "B"}},
      {"Ctrl-Z first",
       std::string("\x1A"
                   "A\n"),
       80,
       {}},
      {"empty file", "", 80, {}},
      {"last line without LF", "A\nlast", 80, {"A\n", "last"}},
      {"NUL bytes are data",
       std::string("A\0B\n\0\n", 6),
       80,
       {std::string("A\0B\n", 4), std::string("\0\n", 2)}},
      {"other control bytes are data", "\x1B\x7F\xDB\n", 80, {"\x1B\x7F\xDB\n"}},
      {"100 bytes at 80", std::string(100, 'x') + "\n", 80, {x79, std::string(21, 'x') + "\n"}},
      {"79 bytes at 80: second piece is the LF", x79 + "\n", 80, {x79, "\n"}},
      {"79 bytes and CR LF at 80", x79 + "\r\n", 80, {x79, "\n"}},
      {"78 bytes and CR LF at 80",
       std::string(78, 'x') + "\r\n",
       80,
       {std::string(78, 'x') + "\n"}},
      {"CRs take no room",
       std::string(40, 'x') + std::string(10, '\r') + std::string(39, 'x') + "\n",
       80,
       {x79, "\n"}},
      {"158 bytes at 80", x79 + x79 + "\n", 80, {x79, x79, "\n"}},
      {"Ctrl-Z right after a full piece",
       x79 + "\x1A"
             "more\n",
       80,
       {x79}},
      {"1023 bytes at 1024", y1023 + "\n", 1024, {y1023, "\n"}},
      {"2100 bytes at 1024",
       std::string(2100, 'y') + "\nz\n",
       1024,
       {y1023, y1023, std::string(54, 'y') + "\n", "z\n"}},
      {"1022 bytes and CR LF at 1024",
       y1023.substr(1) + "\r\nz\r\n",
       1024,
       {y1023.substr(1) + "\n", "z\n"}},
      {"1023 bytes and CR LF at 1024", y1023 + "\r\nz\r\n", 1024, {y1023, "\n", "z\n"}},
      {"1023 bytes and CR LF at 1025", y1023 + "\r\nz\r\n", 1025, {y1023 + "\n", "z\n"}},
      {"CR LF lines around a stray CR and LF alone",
       "ab\r\ncd\ref\r\ngh\n\r\n\r\rij\r\n",
       80,
       {"ab\n", "cdef\n", "gh\n", "\n", "ij\n"}},
      {"CR CR LF", "abcdefghij\r\r\nk\r\n", 80, {"abcdefghij\n", "k\n"}},
      {"CR at the end of the data", "abcdefghijk\r", 80, {"abcdefghijk"}},
      {"Ctrl-Z after CR LF lines",
       std::string("abcdefghij\r\nk\r\x1A"
                   "l\r\n"),
       80,
       {"abcdefghij\n", "k"}},
  };
  // Lines of every length around the widths the end of a line is searched in, each ending
  // in CR LF, then the same with a stray CR at every place.
  std::string every_length;
  std::string stray_cr;
  std::vector<std::string> every_length_lines;
  std::vector<std::string> stray_cr_lines;
  // Lengths 0 to 40 put the line end before, on and after the 16-byte steps of the search, at 16
  // and at 32.
  for (size_t n = 0; n <= 40; ++n) {
    const std::string text = std::string(n, static_cast<char>('a' + n % 26));
    every_length += text + "\r\n";
    every_length_lines.push_back(text + "\n");
    // The stray CR goes in the middle of the text: for n = 5 the line is two letters, CR, three
    // letters, CR LF. Such a line cannot be given as a view, because the CR has to be taken out,
    // so these lines go through the copying path.
    stray_cr += text.substr(0, n / 2) + "\r" + text.substr(n / 2) + "\r\n";
    stray_cr_lines.push_back(text + "\n");
  }
  std::vector<read_case> all(std::begin(cases), std::end(cases));
  all.push_back({"CR LF lines of every length", every_length, 80, every_length_lines});
  all.push_back({"a stray CR at every place", stray_cr, 80, stray_cr_lines});
  // Ctrl-Z ends the data wherever it stands in a long line.
  for (const size_t at : {size_t{0}, size_t{5}, size_t{15}, size_t{16}, size_t{17}, size_t{33}}) {
    const std::string before = std::string(at, 'x');
    // The positions lie at the start of a line, inside a 16-byte step and on either side of its
    // edge. At 0 nothing is stored before the Ctrl-Z, and a read that stored nothing gives no
    // line, so "ab\n" stands alone; at 5 the five bytes before it still come out as a last line
    // without LF.
    all.push_back(
        {"Ctrl-Z inside a long line", "ab\r\n" + before + "\x1A" + std::string(40, 'y') + "\r\n",
         80,
         at == 0 ? std::vector<std::string>{"ab\n"} : std::vector<std::string>{"ab\n", before}});
  }
  scratch_dir dir;
  for (const read_case& c : all) {
    for (const size_t buffer_size : kBufferSizes) {
      SCOPED_TRACE(std::string(c.what) + ", buffer " + std::to_string(buffer_size));
      write_file(dir / "f", c.file);
      platform::disk d;
      for (const way w : kWays)
        EXPECT_EQ(read_all(dir / "f", c.capacity, buffer_size, d, w), c.lines) << named(w);
    }
  }
}

TEST(TextStream, StaysAtItsEndAfterCtrlZ) {
  scratch_dir dir;
  write_file(dir / "f", std::string("A\n\x1A"
                                    "B\nC\n"));
  platform::disk d;
  // With one byte to a read, the stream meets the Ctrl-Z while "B\nC\n" is still in the file.
  // Reading on would therefore raise the operation count checked below.
  std::optional<text_stream> s = reading(d, dir / "f", 1);
  ASSERT_TRUE(s);
  line_buffer line(80);
  ASSERT_TRUE(read_line(*s, line));
  EXPECT_EQ(line.view(), "A\n");
  EXPECT_FALSE(read_line(*s, line));
  EXPECT_TRUE(s->at_end());
  const int64_t operations = d.operations;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(read_line(*s, line));
  EXPECT_EQ(d.operations, operations) << "the file is not read past Ctrl-Z";
  EXPECT_TRUE(s->at_end());
  EXPECT_FALSE(s->error());
}

// The stream knows where the Ctrl-Z that ended its data stands, and gives the file's own
// bytes from there on, whatever the size of its buffer and the way the lines were read.
TEST(TextStream, TellsWhereTheCtrlZStandsAndGivesTheBytesFromThere) {
  struct end_case {
    const char* what;
    std::string file;
    int64_t offset;  // of the Ctrl-Z that ends the data, or -1
  };
  // The offset must be the file's, not the buffer's. For "A\r\nB", Ctrl-Z, "C\r\n", Ctrl-Z and a
  // 3-byte buffer, the Ctrl-Z is met at index 1 of the second read: 6 bytes taken, less the 3 in
  // the buffer, plus 1, gives 4. The second Ctrl-Z is never reached as the end.
  const end_case cases[] = {
      {"no Ctrl-Z", "A\r\nB\r\n", -1},
      {"empty file", "", -1},
      {"Ctrl-Z first", std::string("\x1A") + "A\n", 0},
      {"Ctrl-Z inside a line", std::string("A\r\nB\x1A") + "C\r\n\x1A", 4},
      {"Ctrl-Z after CR", std::string("AB\r\x1A") + "\n", 3},
      {"Ctrl-Z right after a full piece", std::string(79, 'x') + "\x1A" + "more\n", 79},
      {"Ctrl-Z in a long line after 16-byte runs", "ab\r\n" + std::string(33, 'x') + "\x1A" + "y",
       37},
  };
  scratch_dir dir;
  for (const end_case& c : cases) {
    for (const size_t buffer_size : kBufferSizes) {
      for (const way views : kWays) {
        SCOPED_TRACE(std::string(c.what) + ", buffer " + std::to_string(buffer_size) +
                     named(views));
        write_file(dir / "f", c.file);
        platform::disk d;
        std::optional<text_stream> s = reading(d, dir / "f", buffer_size);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->end_of_data_offset(), -1) << "before reading";
        line_buffer line(80);
        read_lines(*s, line, views);
        ASSERT_EQ(s->end_of_data_offset(), c.offset);
        if (c.offset < 0) continue;
        std::string rest;
        char block[4];
        // Each offset is counted from the bytes gathered so far, so a short read leaves no gap.
        // The loop also stops at -1, which the check of the error state below tells apart from the
        // end of the file.
        for (ptrdiff_t n; (n = read_raw_at(*s, c.offset + static_cast<int64_t>(rest.size()), block,
                                           sizeof block)) > 0;)
          rest.append(block, static_cast<size_t>(n));
        EXPECT_EQ(rest, c.file.substr(static_cast<size_t>(c.offset)));
        EXPECT_FALSE(s->error());
        // A raw read leaves the stream's position and end state alone, so the bytes it fetched do
        // not become lines.
        EXPECT_FALSE(read_line(*s, line)) << "the stream stays at its end";
      }
    }
  }
  // A failed raw read sets the error state and keeps the system's answer.
  write_file(dir / "f", std::string("A\x1A") + "B");
  platform::disk d;
  std::optional<text_stream> s = reading(d, dir / "f");
  ASSERT_TRUE(s);
  line_buffer line(80);
  read_lines(*s, line, way::copies);
  // Operations are numbered from 0, so the count of those already made is the number of the next
  // one, here the raw read.
  d.fail_at = d.operations;
  d.fail_error = EIO;
  char block[4];
  EXPECT_EQ(read_raw_at(*s, s->end_of_data_offset(), block, sizeof block), -1);
  EXPECT_TRUE(s->error());
  EXPECT_EQ(s->error_number(), EIO);
}

TEST(TextStream, ReadFailureGivesNoLineEvenWithBytesStored) {
  // With a 2-byte buffer the operations are: open, then the reads "A\n", "BC", "\nD", "\n"
  // and the read that finds the end.
  struct fault_case {
    int64_t fail_at;
    std::vector<std::string> lines;
  };
  // A failure at 3 hits the read of "\nD" while "BC" is already stored; the piece is withheld,
  // because it would look like a last line without LF. A failure at 5 hits the read that would
  // have found the end: all lines are out by then, and only the error state tells that the end was
  // not confirmed.
  const fault_case cases[] = {
      {1, {}},
      {2, {"A\n"}},
      {3, {"A\n"}},  // "BC" stored, then the read fails
      {4, {"A\n", "BC\n"}},
      {5, {"A\n", "BC\n", "D\n"}},
  };
  scratch_dir dir;
  write_file(dir / "f", "A\nBC\nD\n");
  for (const fault_case& c : cases) {
    for (const way views : kWays) {
      SCOPED_TRACE("read failure at operation " + std::to_string(c.fail_at) + named(views));
      platform::disk d;
      d.fail_at = c.fail_at;
      std::optional<text_stream> s = reading(d, dir / "f", 2);
      ASSERT_TRUE(s);
      line_buffer line(80);
      EXPECT_EQ(read_lines(*s, line, views), c.lines);
      EXPECT_TRUE(s->error());
      // The error state is sticky: the rest of the file is never delivered.
      EXPECT_FALSE(read_line(*s, line));
      EXPECT_EQ(read_line_view(*s, line), "");
      // `read_line` clears the length before it checks the error state, so an old line cannot be
      // taken for a new one.
      EXPECT_EQ(line.length, 0u);
    }
  }
}

TEST(TextStream, OpenFailureGivesTheHostPathAndTheSystemsAnswer) {
  scratch_dir dir;
  platform::disk d;
  write_file(dir / "f", "A\n");
  struct open_case {
    const char* what;
    base::outcome<text_stream> opened;
    std::string host_path;
    int error_number;
  };
  // The streams are opened while this array is built, so "f" must exist by then for the name to be
  // taken.
  open_case cases[] = {
      {"missing", open_stream(d, dir / "missing"), dir / "missing", ENOENT},
      {"a directory", open_stream(d, dir.path()), dir.path(), EISDIR},
      {"in a missing directory", create_stream(d, dir / "no/such/dir"), dir / "no/such/dir",
       ENOENT},
      {"a name already taken", create_stream(d, dir / "f"), dir / "f", EEXIST},
  };
  for (open_case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.opened.ok());
    EXPECT_EQ(c.opened.error().host_path, c.host_path);
    EXPECT_EQ(c.opened.error().error_number, c.error_number);
  }
  // Makes the open itself fail, on a file that exists. No error number is chosen here, and EIO is
  // what the disk then answers.
  d.fail_at = d.operations;
  base::outcome<text_stream> faulted = open_stream(d, dir / "f");
  ASSERT_FALSE(faulted.ok());
  EXPECT_EQ(faulted.error().error_number, EIO);
  EXPECT_EQ(read_file(dir / "f"), "A\n") << "a name already taken is not emptied";
}

// One call of the writer.
enum class writer { text, line, whole_line };
struct write_call {
  writer call;
  std::string bytes;
};

bool write(text_stream& s, const write_call& c) {
  switch (c.call) {
    case writer::text:
      return write_text(s, c.bytes);
    case writer::line:
      return write_line(s, c.bytes);
    case writer::whole_line:
      return write_whole_line(s, c.bytes);
  }
  return false;
}

TEST(TextStream, WritesDosText) {
  struct write_case {
    const char* what;
    std::vector<write_call> calls;
    std::string file;
  };
  // The small buffers force the slower paths. A whole line is written in one step only if it fits
  // with its added CR: with 3 bytes of room "a\n" becomes "a\r\n" and fills them, while "abc\n"
  // goes out in pieces. With 1 byte no line fits, so CR and LF leave in separate writes.
  const write_case cases[] = {
      {"LF as CR LF", {{writer::text, "abc\n"}}, "abc\r\n"},
      {"a line twice", {{writer::text, "x\n"}, {writer::text, "x\n"}}, "x\r\nx\r\n"},
      {"text without LF has no line end", {{writer::text, "abc"}}, "abc"},
      {"empty lines", {{writer::text, "a\n\n\nb"}}, "a\r\n\r\n\r\nb"},
      {"other bytes unchanged",
       {{writer::text, std::string("\0\r\x1A\xDB\n", 5)}},
       std::string("\0\r\x1A\xDB\r\n", 6)},
      {"write_text continues an open line",
       {{writer::text, "ab"}, {writer::text, "c\n"}},
       "abc\r\n"},
      {"write_line ends an open line first",
       {{writer::line, "abc"}, {writer::line, "def\n"}},
       "abc\r\ndef\r\n"},
      {"write_line after write_text", {{writer::text, "ab"}, {writer::line, "c\n"}}, "ab\r\nc\r\n"},
      {"write_line after a complete line",
       {{writer::line, "a\n"}, {writer::line, "b\n"}},
       "a\r\nb\r\n"},
      {"last line may lack its line end", {{writer::line, "a\n"}, {writer::line, "b"}}, "a\r\nb"},
      {"an empty write leaves the line open",
       {{writer::line, "a"}, {writer::text, ""}, {writer::line, "b\n"}},
       "a\r\nb\r\n"},
      {"a whole line", {{writer::whole_line, "abc\n"}}, "abc\r\n"},
      {"whole lines",
       {{writer::whole_line, "a\n"}, {writer::whole_line, std::string("\0\r\x1A\n", 4)}},
       std::string("a\r\n\0\r\x1A\r\n", 8)},
      {"a whole line ends an open line first",
       {{writer::line, "ab"}, {writer::whole_line, "cd\n"}, {writer::whole_line, "\n"}},
       "ab\r\ncd\r\n\r\n"},
      {"a whole line after write_text",
       {{writer::text, "ab"}, {writer::whole_line, "c\n"}},
       "ab\r\nc\r\n"},
      {"write_text after a whole line",
       {{writer::whole_line, "a\n"}, {writer::text, "b"}, {writer::line, "c\n"}},
       "a\r\nb\r\nc\r\n"},
      {"a whole line longer than the buffer",
       {{writer::whole_line, "abcdefgh\n"}, {writer::whole_line, "ij\n"}},
       "abcdefgh\r\nij\r\n"},
  };
  scratch_dir dir;
  for (const write_case& c : cases) {
    for (const size_t buffer_size : kBufferSizes) {
      SCOPED_TRACE(std::string(c.what) + ", buffer " + std::to_string(buffer_size));
      platform::disk d;
      std::optional<text_stream> s = writing(d, dir / "f", buffer_size);
      ASSERT_TRUE(s);
      for (const write_call& call : c.calls) EXPECT_TRUE(write(*s, call));
      // Closing comes before the comparison, since with the large buffer the file holds nothing
      // until the flush.
      EXPECT_TRUE(close_stream(*s));
      EXPECT_EQ(read_file(dir / "f"), c.file);
    }
  }
}

TEST(TextStream, BinaryModeIsUntranslated) {
  // The length is given because the data holds a NUL; the tenth byte is the literal's own
  // terminating NUL. The literal is split because a "c" straight after \x1A would be read as
  // another hex digit.
  const std::string bytes(
      "a\nb\r\n\x1A"
      "c\0\xFF",
      10);
  scratch_dir dir;
  platform::disk d;
  for (const size_t buffer_size : kBufferSizes) {
    SCOPED_TRACE("buffer " + std::to_string(buffer_size));
    std::optional<text_stream> out = writing(d, dir / "f", buffer_size);
    ASSERT_TRUE(out);
    // The cut at 4 falls between the CR and the LF, so a pair spread over two calls must also come
    // out unchanged.
    EXPECT_TRUE(write_block(*out, bytes.substr(0, 4)));
    EXPECT_TRUE(write_block(*out, bytes.substr(4)));
    EXPECT_TRUE(close_stream(*out));
    EXPECT_EQ(read_file(dir / "f"), bytes);

    std::optional<text_stream> in = reading(d, dir / "f", buffer_size);
    ASSERT_TRUE(in);
    char block[64];
    EXPECT_EQ(read_block(*in, block, 4), 4u);
    EXPECT_EQ(read_block(*in, block + 4, sizeof block - 4), bytes.size() - 4);
    EXPECT_EQ(std::string(block, bytes.size()), bytes);
    // At the end a block read gives 0, which is no error.
    EXPECT_EQ(read_block(*in, block, sizeof block), 0u);
    EXPECT_FALSE(in->error());
    EXPECT_TRUE(close_stream(*in));
  }
}

TEST(TextStream, WriteFailureIsStickyAndReportedByClose) {
  // The operations are: open, then one write for every full buffer of 4 bytes.
  struct fault_case {
    int64_t fail_at;
    std::string file;  // what reached the platform::disk
  };
  // "abcdef\n" becomes 8 bytes, which leave as "abcd" and "ef\r\n". The second write happens only
  // when "ghij" needs the room, and the third when the line end before "kl" does. A failure at 3
  // therefore leaves "abcdef\r\n" in the file, and "ghij" is lost although its call returned true.
  const fault_case cases[] = {{1, ""}, {2, "abcd"}, {3, "abcdef\r\n"}};
  scratch_dir dir;
  for (const fault_case& c : cases) {
    for (const bool whole : {false, true}) {
      SCOPED_TRACE("write failure at operation " + std::to_string(c.fail_at) +
                   (whole ? ", whole lines" : ""));
      platform::disk d;
      d.fail_at = c.fail_at;
      std::optional<text_stream> s = writing(d, dir / "f", 4);
      ASSERT_TRUE(s);
      // Up to the failing write every call succeeds; from it on every call fails.
      bool failed = false;
      for (const std::string text : {"abcdef\n", "ghij", "kl\n", "mnop\n", "qrstuvwxyz\n"}) {
        // "ghij" has no LF and goes through `write_line` in both rounds; it leaves a line open, so
        // the next whole line has to take the slow path.
        const bool written =
            whole && text.back() == '\n' ? write_whole_line(*s, text) : write_line(*s, text);
        if (failed) {
          EXPECT_FALSE(written) << text;
        }
        failed = failed || !written;
      }
      EXPECT_TRUE(failed);
      EXPECT_TRUE(s->error());
      const int64_t operations = d.operations;
      EXPECT_FALSE(write_text(*s, "more\n"));
      EXPECT_FALSE(write_block(*s, "more"));
      EXPECT_FALSE(flush_stream(*s));
      EXPECT_FALSE(close_stream(*s));
      // The flush inside the close gives up on the error state before it writes, so bytes still
      // buffered do not land after a gap.
      EXPECT_EQ(d.operations, operations) << "a failed stream no longer writes";
      EXPECT_EQ(read_file(dir / "f"), c.file);
    }
  }
}

TEST(TextStream, CloseReportsAFailureOfTheLastBytes) {
  scratch_dir dir;
  platform::disk d;
  std::optional<text_stream> s = writing(d, dir / "f");
  ASSERT_TRUE(s);
  EXPECT_TRUE(write_text(*s, "abc\n"));  // held in the buffer
  EXPECT_FALSE(s->error());
  // The next operation is the write made by the close. The earlier `write_text` returned true for
  // bytes that were only buffered, so the result of the close is the one that tells whether they
  // reached the file.
  d.fail_at = d.operations;
  EXPECT_FALSE(close_stream(*s));
  EXPECT_TRUE(s->error());
  EXPECT_EQ(s->error_number(), EIO);
  EXPECT_EQ(s->host_path(), dir / "f");
  EXPECT_EQ(read_file(dir / "f"), "");
}

// The file the read entry below appends to.
std::string appended_to;

// A read entry that appends a line to `appended_to` each time a read gives the end of the
// file, as the station software could at that very moment, before the reader learns of it.
ssize_t appending_at_end(int fd, void* data, size_t size) {
  const ssize_t n = ::read(fd, data, size);
  if (n == 0) {
    FILE* f = std::fopen(appended_to.c_str(), "a");
    std::fputs("D\r\n", f);
    std::fclose(f);
  }
  return n;
}

TEST(TextStream, TheEndMarkIsTheFileAsTheReadGaveItsEnd) {
  // The mark stands for every byte of the file: after a Ctrl-Z the rest is read on and
  // dropped, in any buffer size. A byte added as the read gives the end, or later, shows.
  const scratch_dir dir;
  struct mark_case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const mark_case cases[] = {
      {"plain", "A\r\nB\r\n", {"A\n", "B\n"}},
      {"a Ctrl-Z in the middle",
       "A\r\n\x1a"
       "B\r\nC\r\n",
       {"A\n"}},
      {"a Ctrl-Z at the end", "A\r\n\x1a", {"A\n"}},
      {"empty", "", {}},
  };
  for (const mark_case& c : cases) {
    for (const size_t buffer_size : kBufferSizes) {
      SCOPED_TRACE(std::string(c.what) + ", buffer " + std::to_string(buffer_size));
      write_file(dir / "route", c.bytes);
      for (const bool appended_at_end : {false, true}) {
        write_file(dir / "route", c.bytes);
        platform::disk d;
        appended_to = dir / "route";
        if (appended_at_end) d.sys.read = appending_at_end;
        std::optional<text_stream> s = reading(d, dir / "route", buffer_size);
        ASSERT_TRUE(s.has_value());
        line_buffer line(80);
        EXPECT_EQ(read_lines(*s, line, way::copies), c.lines);
        base::outcome<platform::file_mark> mark = read_to_end_mark(*s);
        ASSERT_TRUE(mark.ok());
        EXPECT_EQ(mark.value().bytes_read, static_cast<int64_t>(c.bytes.size()));
        const platform::look_answer then =
            platform::unchanged(d, s->file(), mark.value(), dir / "route");
        EXPECT_TRUE(then.looked());
        EXPECT_EQ(then.yes, !appended_at_end);
        if (!appended_at_end) {
          FILE* f = std::fopen((dir / "route").c_str(), "a");
          std::fputs("E\r\n", f);
          std::fclose(f);
          EXPECT_FALSE(platform::unchanged(d, s->file(), mark.value(), dir / "route").yes);
        }
      }
    }
  }
  // A read failure while the rest after a Ctrl-Z is read on is a failure of the stream.
  write_file(dir / "route", std::string("A\r\n\x1a") + std::string(100, 'x'));
  platform::disk d;
  std::optional<text_stream> s = reading(d, dir / "route", 3);
  ASSERT_TRUE(s.has_value());
  line_buffer line(80);
  ASSERT_TRUE(read_line(*s, line));
  EXPECT_FALSE(read_line(*s, line));
  d.fail_at = d.operations + 5;
  base::outcome<platform::file_mark> mark = read_to_end_mark(*s);
  ASSERT_FALSE(mark.ok());
  EXPECT_EQ(mark.error().error_number, EIO);
  EXPECT_EQ(mark.error().host_path, dir / "route");
  // A state that cannot be taken as a read gives the end fails that read, as a failed read
  // does: nothing could tell later whether the file changed.
  write_file(dir / "short", "A\r\n");
  platform::disk e;
  std::optional<text_stream> t = reading(e, dir / "short", 64);
  ASSERT_TRUE(t.has_value());
  ASSERT_TRUE(read_line(*t, line));
  e.fail_at = e.operations + 1;  // the read that gives the end, then the look at the file
  EXPECT_FALSE(read_line(*t, line));
  EXPECT_TRUE(t->error());
  EXPECT_EQ(t->error_number(), EIO);
  base::outcome<platform::file_mark> unmarked = read_to_end_mark(*t);
  ASSERT_FALSE(unmarked.ok());
  EXPECT_EQ(unmarked.error().error_number, EIO);
  EXPECT_EQ(unmarked.error().host_path, dir / "short");
}

}  // namespace
}  // namespace dostext
