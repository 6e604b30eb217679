#include "console/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <string>

#include "console/texts.h"

namespace console {
namespace {

// Every byte value, in order.
std::string all_bytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

// A pipe standing in for standard output; `drain` takes what has reached it so far.
class pipe_output {
 public:
  pipe_output() {
    EXPECT_EQ(::pipe(fds_), 0);
    ::fcntl(fds_[0], F_SETFL, O_NONBLOCK);
  }
  ~pipe_output() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  int fd() const { return fds_[1]; }
  std::string drain() {
    std::string bytes;
    char block[4096];
    ssize_t n;
    while ((n = ::read(fds_[0], block, sizeof block)) > 0) bytes.append(block, n);
    return bytes;
  }

 private:
  int fds_[2];
};

TEST(Console, RedirectedPassesBytesAndEveryProgressLine) {
  std::string captured;
  std::string expected;
  {
    screen out(&captured);
    show(out, all_bytes());
    expected += all_bytes();
    show_message_line(out, "\nErrore in scrittura\n\a");
    expected += "\nErrore in scrittura\n\a\n";
    for (int i = 0; i < 2000; ++i) {
      const std::string state = "Record validi: " + std::to_string(i) + "\r";
      show_progress(out, state, false);
      expected += state;
    }
    // Redirected, the return to column 1 writes nothing.
    for (int i = 1; i <= 3; ++i) {
      const std::string state = "Scrivo il record # " + std::to_string(i);
      show_progress(out, state, true);
      expected += state;
    }
    show(out, "  ok.");
    expected += "  ok.";
  }
  EXPECT_EQ(captured, expected);
}

TEST(Console, RedirectedToAFileDescriptorHandsOverAtFlush) {
  pipe_output pipe;
  screen out(pipe.fd(), false, upper_half::as_bytes);
  show(out, "\xDB\xDF\xDC\n");
  show_progress(out, "A", true);
  show_progress(out, "B", true);
  flush_console(out);
  EXPECT_EQ(pipe.drain(), "\xDB\xDF\xDC\nAB");
}

// A console moved with text still in its buffer hands that text over once, from where it
// went; the console it left has nothing to flush.
TEST(Console, MovedConsoleHandsItsTextOverOnce) {
  std::string captured;
  {
    std::optional<screen> moved;
    {
      screen first(&captured);
      show_progress(first, "Record validi: 1\r", false);
      show(first, "ok");
      moved.emplace(std::move(first));
    }
    EXPECT_EQ(captured, "");
    show(*moved, ".");
  }
  EXPECT_EQ(captured, "Record validi: 1\rok.");
}

TEST(Console, TerminalShowsTextAtOnceAndRedrawsFromColumn1) {
  pipe_output pipe;
  screen out(pipe.fd(), true, upper_half::as_bytes);
  show(out, "\n/S per ordinamento record");
  EXPECT_EQ(pipe.drain(), "\n/S per ordinamento record");
  show_progress(out, "Scrivo il record # 1", true);
  EXPECT_EQ(pipe.drain(), "\rScrivo il record # 1");
  show(out, "  ok.");
  EXPECT_EQ(pipe.drain(), "  ok.");
  // Shown as bytes, they go out as they are.
  show(out, all_bytes());
  EXPECT_EQ(pipe.drain(), all_bytes());
}

TEST(Console, Utf8TerminalShowsCodePage437Characters) {
  pipe_output pipe;
  screen out(pipe.fd(), true, upper_half::as_utf8);
  // The banner's full block, upper half block and lower half block.
  show(out, "\xDB\xDF\xDC");
  EXPECT_EQ(pipe.drain(), "\u2588\u2580\u2584");
  // The accented letters of Italian text, a box line, and the plain bytes unchanged.
  show(out, "\x85\x8A\x82\x8D\x95\x97|\xC4\xCD\xBA|\r\n\a\x7F");
  EXPECT_EQ(pipe.drain(), "\u00E0\u00E8\u00E9\u00EC\u00F2\u00F9|\u2500\u2550\u2551|\r\n\a\x7F");

  // Every byte from 0x80 up is one well-formed character of its own, none of them plain.
  std::set<std::string> characters;
  for (int b = 0x80; b <= 0xFF; ++b) {
    show(out, std::string(1, static_cast<char>(b)));
    const std::string shown = pipe.drain();
    const auto lead = static_cast<unsigned char>(shown[0]);
    const size_t size = lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    EXPECT_EQ(shown.size(), size) << "byte " << b;
    EXPECT_TRUE(std::all_of(shown.begin() + 1, shown.end(),
                            [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }))
        << "byte " << b;
    characters.insert(shown);
  }
  EXPECT_EQ(characters.size(), 128u);
}

TEST(Console, TerminalShowsTheFinalStateOfAProgressLine) {
  // The first state is drawn at once; a second one drawn soon after may wait, but it is
  // shown before any other text and at a flush. Either way the bytes are the same.
  {
    pipe_output pipe;
    screen out(pipe.fd(), true, upper_half::as_bytes);
    show_progress(out, "Record validi: 1\r", false);
    show_progress(out, "Record validi: 2\r", false);
    show(out, "\nRinomino");
    EXPECT_EQ(pipe.drain(), "Record validi: 1\rRecord validi: 2\r\nRinomino");
  }
  {
    pipe_output pipe;
    screen out(pipe.fd(), true, upper_half::as_utf8);
    show_progress(out, "Scrivo il record # 1", true);
    show_progress(out, "Scrivo il record # 2\xDB", true);
    flush_console(out);
    EXPECT_EQ(pipe.drain(), "\rScrivo il record # 1\rScrivo il record # 2\u2588");
  }
  {
    pipe_output pipe;
    {
      screen out(pipe.fd(), true, upper_half::as_bytes);
      show_progress(out, "A", true);
      show_progress(out, "B", true);
    }
    EXPECT_EQ(pipe.drain(), "\rA\rB") << "the end of the console shows the last state";
  }
}

TEST(Console, TerminalLimitsTheRateOfRedraws) {
  pipe_output pipe;
  screen out(pipe.fd(), true, upper_half::as_bytes);
  constexpr int kStates = 5000;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 1; i <= kStates; ++i) show_progress(out, "#" + std::to_string(i), true);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  show(out, "  ok.");
  const std::string shown = pipe.drain();
  const std::string final_state = "\r#" + std::to_string(kStates) + "  ok.";
  ASSERT_GE(shown.size(), final_state.size());
  EXPECT_EQ(shown.substr(shown.size() - final_state.size()), final_state);
  EXPECT_EQ(shown.substr(0, 3), "\r#1");
  // Redraws come at most 25 times a second, plus the first and the final one.
  const auto redraws = std::count(shown.begin(), shown.end(), '\r');
  const auto allowed =
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / 40 + 3;
  EXPECT_LE(redraws, allowed);
}

}  // namespace
}  // namespace console

namespace console {
namespace {

TEST(Console, AsciiTerminalShowsPlainStandIns) {
  pipe_output pipe;
  screen out(pipe.fd(), true, upper_half::as_ascii);
  // The banner's blocks, box lines and corners, and Italian accented letters.
  show(out,
       "\xDB\xDF\xDC|\xC4\xCD\xB3\xBA\xDA\xBF\xC9\xBC\xC5|\x85\x8A\x82\x8D\x95\x97|\r\n\a\x7F");
  EXPECT_EQ(pipe.drain(), "###|-=||+++++|aeeiou|\r\n\a\x7F");
  // Every byte from 0x80 up is one printable ASCII byte.
  for (int b = 0x80; b <= 0xFF; ++b) {
    show(out, std::string(1, static_cast<char>(b)));
    const std::string shown = pipe.drain();
    ASSERT_EQ(shown.size(), 1u) << "byte " << b;
    EXPECT_TRUE(shown[0] >= 0x20 && shown[0] < 0x7F) << "byte " << b;
  }
}

TEST(Console, TerminalCutsProgressLinesToItsWidth) {
  pipe_output pipe;
  {
    screen out(pipe.fd(), true, upper_half::as_bytes, 10);
    show_progress(out, "Record validi: 1\r", false);
    show_progress(out, "Scrivo il record # 1", true);
    show(out, "  ok. and any other text stays whole");
    show_progress(out, "short\r", false);
  }
  // A counter line too wide loses its padding, then its first word ("Record"); blanks fill
  // the row. A writer state whose count does not fit shows none of its words, rather than a
  // label without its count. Text wider than the row after a state leaves the state as it is.
  EXPECT_EQ(pipe.drain(), "validi: 1 \r\r" + std::string(10, ' ') +
                              "  ok. and any other text stays wholeshort\r");
}

TEST(Console, TheFinalStateFitsWithTheTextThatClosesItsRow) {
  pipe_output pipe;
  {
    screen out(pipe.fd(), true, upper_half::as_bytes, 20);
    // Shown cut to the width first (its path goes, not its count), then drawn again from
    // column 1 with "  ok.", where its count no longer fits: only blanks are left of it.
    show(out, "\n");
    show_progress(out, "Scrivo il record # 7      in C:\\FBB", true);
    flush_console(out);
    show(out, "  ok.");
    // A state with room for the text after it stays as it is.
    show(out, "\n");
    show_progress(out, "Scrivo # 9", true);
    flush_console(out);
    show(out, "  ok.");
  }
  EXPECT_EQ(pipe.drain(), "\n\rScrivo il record # 7\r" + std::string(15, ' ') +
                              "  ok."
                              "\n\rScrivo # 9  ok.");
}

TEST(Console, ACounterLineKeepsItsCountsBeforeItsWords) {
  pipe_output pipe;
  {
    screen out(pipe.fd(), true, upper_half::as_bytes, 40);
    show_progress(out, "Record validi:         4 su: 5           scartati: 1      doppi 0\r",
                  false);
  }
  EXPECT_EQ(pipe.drain(), "validi: 4 su: 5 scartati: 1 doppi 0     \r");
}

TEST(Console, ACounterLineWithLongerCountsLosesTheBlanksAfterItsColonsToo) {
  pipe_output pipe;
  {
    screen out(pipe.fd(), true, upper_half::as_bytes, 40);
    show_progress(out, "Record validi:      1234 su: 1300        scartati: 66     doppi 5\r",
                  false);
  }
  EXPECT_EQ(pipe.drain(), "validi:1234 su:1300 scartati:66 doppi 5 \r");
}

// Seven-digit counts at every width from 30 to 100 columns: the route pass's line takes the
// widest of its forms that fits, and once its padding, its first word and the blanks after its
// colons are gone, it loses whole fields from the right. No count is ever cut, and the row
// is never wider than the window.
TEST(Console, ACounterLineShowsOnlyWholeCountsAtEveryWidth) {
  counter_line state = texts::pass_progress();
  texts::set_pass_counts(state, 2'200'000, 1'100'000, 1'000'000);
  const std::string forms[] = {
      "Record validi:   1100000 su: 2200000     scartati: 1100000  doppi 1000000",
      "Record validi: 1100000 su: 2200000 scartati: 1100000 doppi 1000000",
      "validi: 1100000 su: 2200000 scartati: 1100000 doppi 1000000",
      "validi:1100000 su:2200000 scartati:1100000 doppi 1000000",
      "validi:1100000 su:2200000 scartati:1100000",
      "validi:1100000 su:2200000",
  };
  ASSERT_EQ(state.view(), forms[0] + "\r");
  for (size_t columns = 30; columns <= 100; ++columns) {
    pipe_output pipe;
    {
      screen out(pipe.fd(), true, upper_half::as_bytes, static_cast<int>(columns));
      show_progress(out, state.view(), false);
    }
    const std::string* form =
        std::find_if(std::begin(forms), std::end(forms),
                     [&](const std::string& f) { return f.size() <= columns; });
    ASSERT_NE(form, std::end(forms)) << columns;
    std::string row = *form;
    if (form != std::begin(forms)) row.resize(columns, ' ');  // blanks fill a narrowed row
    EXPECT_EQ(pipe.drain(), row + "\r") << columns << " columns";
  }
}

TEST(Console, QuietKeepsTheSortsDotsInRowsOf72AndNoBellNorEmptyLine) {
  std::string captured;
  {
    screen out(&captured);
    be_quiet(out);
    show(out, "\nOrdinamento record");
    for (int i = 0; i < 150; ++i) show(out, ".");
    show(out, "    ok\n");
    // Dots within other text are that text's own, however many.
    show(out, "\a\n\n" + std::string(80, '.') + "\a\n\n");
  }
  EXPECT_EQ(captured, "Ordinamento record" + std::string(72, '.') + "\n" + std::string(72, '.') +
                          "\n" + std::string(6, '.') + "    ok\n" + std::string(80, '.') + "\n");
}

TEST(Console, QuietShowsTheFinalStateOfEachProgressLineOnce) {
  std::string captured;
  {
    screen out(&captured);
    show(out, "before\n");
    be_quiet(out);
    for (int i = 1; i <= 3000; ++i)
      show_progress(out, "Record validi: " + std::to_string(i) + "\r", false);
    show(out, "\nRinomino  ok.\n");
    for (int i = 1; i <= 3; ++i)
      show_progress(out, "Scrivo il record # " + std::to_string(i), true);
    show(out, "  ok.");
    show(out, "\nTerminato..");
    end_on_new_line(out);
    end_on_new_line(out);
  }
  EXPECT_EQ(captured,
            "before\nRecord validi: 3000\nRinomino  ok.\nScrivo il record # 3  ok.\nTerminato..\n");
}

TEST(Console, EndsOnANewLineOnlyOnATerminalOrQuiet) {
  struct ending {
    bool terminal;
    std::string shown;
    std::string screen;
  };
  const ending cases[] = {
      {true, "Terminato..", "Terminato..\n"},
      {true, "ok\n", "ok\n"},
      {true, "", ""},
      {false, "Terminato..", "Terminato.."},
  };
  for (const ending& c : cases) {
    pipe_output pipe;
    {
      screen out(pipe.fd(), c.terminal, upper_half::as_bytes);
      show(out, c.shown);
      end_on_new_line(out);
    }
    EXPECT_EQ(pipe.drain(), c.screen) << c.shown;
  }
}

}  // namespace
}  // namespace console

namespace console {
namespace {

// A pseudo-terminal whose window size the test sets.
class pseudo_terminal {
 public:
  pseudo_terminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master_, 0);
    EXPECT_EQ(::grantpt(master_), 0);
    EXPECT_EQ(::unlockpt(master_), 0);
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    EXPECT_GE(slave_, 0);
    termios raw{};
    ::tcgetattr(slave_, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave_, TCSANOW, &raw);
    ::fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  ~pseudo_terminal() {
    ::close(slave_);
    ::close(master_);
  }
  int fd() const { return slave_; }
  void set_columns(unsigned short columns) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    ::ioctl(master_, TIOCSWINSZ, &size);
  }
  std::string drain() {
    std::string bytes;
    char block[4096];
    ssize_t n;
    while ((n = ::read(master_, block, sizeof block)) > 0) bytes.append(block, n);
    return bytes;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

TEST(Console, FollowsTheWidthOfTheTerminalsWindow) {
  pseudo_terminal tty;
  tty.set_columns(12);
  screen out(tty.fd(), true, upper_half::as_bytes, screen::kFollowWindow);
  show_progress(out, "Record validi: 1\r", false);
  flush_console(out);
  EXPECT_EQ(tty.drain(), "validi: 1   \r");
  // The window grows: the terminal's process group gets SIGWINCH (raised here, as this
  // test's process does not own the terminal).
  tty.set_columns(20);
  ::raise(SIGWINCH);
  show(out, "\n");
  show_progress(out, "Record validi: 22 su: 22\r", false);
  flush_console(out);
  EXPECT_EQ(tty.drain(), "\nvalidi: 22 su: 22   \r");
}

}  // namespace
}  // namespace console
