// Runs on a real pseudo-terminal (`run_on_terminal`): what the screen gets, byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/station.h"
#include "e2e/terminal.h"

namespace e2e {
namespace {

std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

const std::string full_block = "\xE2\x96\x88";  // U+2588
const std::string upper_half = "\xE2\x96\x80";  // U+2580
const std::string lower_half = "\xE2\x96\x84";  // U+2584

// The banner as a UTF-8 terminal shows it, with the message line's extra line end.
std::string utf8_banner() {
  return "\r\n" + full_block + repeated(upper_half, 43) + full_block + "\r\n" + full_block +
         "     - Manutenzione HROUTE per FBB -       " + full_block + "\r\n" + full_block +
         std::string(14, ' ') + "v1.6" + std::string(25, ' ') + full_block + "\r\n" + full_block +
         repeated(lower_half, 43) + full_block + "\r\n\r\n";
}

// The same banner in plain ASCII stand-ins, as a terminal outside a UTF-8 locale shows it.
std::string ascii_banner() {
  return "\r\n#" + std::string(43, '#') + "#\r\n#" + "     - Manutenzione HROUTE per FBB -       " +
         "#\r\n#" + std::string(14, ' ') + "v1.6" + std::string(25, ' ') + "#\r\n#" +
         std::string(43, '#') + "#\r\n\r\n";
}

std::string header_after_banner(bool sort) {
  return on_terminal(
      std::string(sort ? "\nOrdinamento record attivato" : "\n/S per ordinamento record") +
      "\nVASKEL v 1.6 Manutenzione hroute\nFile di report: C:\\FBB\\VASKEL.RES\n");
}

// A route file of `lines` lines: every 4th a comment, the others records of distinct call
// signs, so before line n is judged (n - 1) / 4 lines have been discarded.
std::string route_file(long lines) {
  std::string out;
  for (long i = 1; i <= lines; ++i) {
    if (i % 4 == 0) {
      out += "# commento\r\n";
      continue;
    }
    out += dos(numbered_record(i));
  }
  return out;
}

// The redraws of one progress line: `region` must be a series of states `state(n)` for
// strictly increasing n (read from each state by `number_of`), ending with `last`, each
// preceded or followed by its CR as `cr_first` says. Yields how many redraws there were.
template <typename State, typename Number>
long check_redraws(const std::string& region, bool cr_first, long last, State state,
                   Number number_of) {
  long redraws = 0;
  long previous = 0;
  size_t at = 0;
  while (at < region.size()) {
    if (cr_first) {
      EXPECT_EQ(region[at], '\r') << "at byte " << at;
      ++at;
    }
    const size_t end = region.find('\r', at);
    if (!cr_first) {
      EXPECT_NE(end, std::string::npos) << "a route state ends with its CR";
    }
    const std::string piece = region.substr(at, end == std::string::npos ? end : end - at);
    const long n = number_of(piece);
    EXPECT_GT(n, previous) << piece;
    EXPECT_EQ(piece, state(n));
    if (n <= previous || piece != state(n)) return redraws;
    previous = n;
    ++redraws;
    at = end == std::string::npos ? region.size() : end + (cr_first ? 0 : 1);
  }
  if (last >= 0) {
    EXPECT_EQ(previous, last) << "the final state is always shown";
  }
  return redraws;
}

long route_state_number(const std::string& piece) {
  long valid = 0, total = 0;
  if (std::sscanf(piece.c_str(), "Record validi: %ld su: %ld", &valid, &total) != 2) return -1;
  return total;
}

long writer_state_number(const std::string& piece) {
  long n = 0;
  if (std::sscanf(piece.c_str(), "Scrivo il record # %ld", &n) != 1) return -1;
  return n;
}

std::string writer_state(long n) {
  char text[96];
  std::snprintf(text, sizeof text, "Scrivo il record # %-7ld in C:\\FBB\\HROUTE.SYS", n);
  return text;
}

// Cuts `text` at `marker`, yielding what came before it and leaving the rest in `text`.
std::string take_until(std::string& text, const std::string& marker) {
  const size_t at = text.find(marker);
  if (at == std::string::npos) {
    ADD_FAILURE() << "missing: " << marker;
    std::string all = text;
    text.clear();
    return all;
  }
  std::string before = text.substr(0, at);
  text.erase(0, at + marker.size());
  return before;
}

struct terminal_case {
  const char* locale;
  bool sort;
  long lines;
};

TEST(Terminal, BannerBoxRedrawsAndClosingTextAsTheScreenGetsThem) {
  const terminal_case cases[] = {
      {"C.UTF-8", false, 5},
      {"C.UTF-8", true, 5},
      {"C", false, 5},
      {"C.UTF-8", true, 200000},  // a large file: redraws are limited, the run is not slowed
  };
  for (const terminal_case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + (c.sort ? " /S " : " ") + std::to_string(c.lines));
    const station s;
    const std::string input = route_file(c.lines);
    s.write("HROUTE.SYS", input);
    const terminal_run r = run_on_terminal(
        s, c.sort ? std::vector<std::string>{"/S"} : std::vector<std::string>{}, c.locale);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(s.read("HROUTE.OLD"), input);
    const long kept = c.lines - c.lines / 4;

    std::string rest = r.screen;
    const bool utf8 = std::string(c.locale) == "C.UTF-8";
    EXPECT_EQ(take_until(rest, header_after_banner(c.sort)), utf8 ? utf8_banner() : ascii_banner());

    std::string route_region =
        take_until(rest, "\r\nRinomino C:\\FBB\\HROUTE.SYS in C:\\FBB\\HROUTE.OLD  ok.\r\n");
    // The last state holds the final counts; the states before it the counts before each
    // line is judged, as many of them as the rate of redraws lets through.
    const std::string final_state = progress(c.lines, c.lines / 4, 0);
    EXPECT_TRUE(route_region.ends_with(final_state))
        << route_region.substr(route_region.size() - 80);
    route_region.resize(route_region.size() - std::min(route_region.size(), final_state.size()));
    const long route_redraws = 1 + check_redraws(
                                       route_region, false, -1,
                                       [](long n) {
                                         std::string line = progress(n, (n - 1) / 4, 0);
                                         line.pop_back();  // its CR
                                         return line;
                                       },
                                       route_state_number);

    const long writer_redraws =
        check_redraws(take_until(rest, "  ok."), true, kept, writer_state, writer_state_number);

    std::string closing;
    if (c.sort) {
      const long runs = kept / 1024 + 1;
      closing += "\nOrdinamento record" + std::string(kept / 1024, '.') +
                 "    ok\nScrivo C:\\FBB\\HROUTE.SYS" + std::string(runs - 1, '.') + "  ok";
    }
    // The cursor is left at the start of a new line.
    closing += "\nCreo il file di report C:\\FBB\\VASKEL.RES  ok.\n\nTerminato..\n";
    EXPECT_EQ(rest, on_terminal(closing));

    // At most 25 redraws a second, plus the first state and the final state of each line.
    const long redraws = route_redraws + writer_redraws;
    EXPECT_LE(redraws, static_cast<long>(30 * r.seconds) + 6) << r.seconds << " s";
    if (c.lines >= 100000) {
      EXPECT_LT(redraws * 100, c.lines + kept);
    }
  }
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// Every progress state of a narrow window fits its width: a redraw never wraps onto a new
// row. A terminal that reports no width gets the whole lines.
TEST(Terminal, ProgressLinesAreCutToTheWindowsWidth) {
  for (const unsigned short columns : {40, 0}) {
    SCOPED_TRACE(std::to_string(columns) + " columns");
    const station s;
    s.write("HROUTE.SYS", route_file(5));
    const terminal_run r = run_on_terminal(s, {}, "C.UTF-8", columns);
    EXPECT_EQ(r.status, 0);
    std::string rest = r.screen;
    take_until(rest, header_after_banner(false));
    const std::string route_region =
        take_until(rest, "\r\nRinomino C:\\FBB\\HROUTE.SYS in C:\\FBB\\HROUTE.OLD  ok.\r\n");
    const std::string writer_region = take_until(rest, "  ok.");
    const size_t room = columns == 0 ? 200 : columns;
    // Each route state ends with its CR, each writer state begins with one. At 40 columns the
    // final states are those of the narrow window (FinalStatesFitTheirRow).
    std::string final_state = progress(5, 1, 0);
    final_state.pop_back();
    if (columns == 40) final_state = "validi: 4 su: 5 scartati: 1 doppi 0     ";
    EXPECT_TRUE(route_region.ends_with(final_state + "\r")) << route_region;
    for (size_t at = 0, end; at < route_region.size(); at = end + 1) {
      end = route_region.find('\r', at);
      ASSERT_NE(end, std::string::npos);
      EXPECT_LE(end - at, room) << route_region.substr(at, end - at);
    }
    const std::string final_writer =
        columns == 40 ? "Scrivo il record # 4 in C:\\FBB\\HROU" : writer_state(4);
    EXPECT_TRUE(writer_region.ends_with("\r" + final_writer)) << writer_region;
    for (size_t at = 1, end; at < writer_region.size(); at = end + 1) {
      end = std::min(writer_region.find('\r', at), writer_region.size());
      EXPECT_LE(end - at, room) << writer_region.substr(at, end - at);
    }
  }
}

// The final state of each progress line fits its row with the text that closes it: the
// padding between the counts goes first, then the leading word of the counter line, and a
// writer state is cut so that its "  ok." fits too.
TEST(Terminal, FinalStatesFitTheirRowAt60And40Columns) {
  struct width_case {
    unsigned short columns;
    std::string route_row;   // the route pass's final state, without its CR
    std::string writer_row;  // the writer's final state, with "  ok."
  };
  const std::string dir = "C:\\FBB\\ROTTE\\ARCHIVIO\\";
  const width_case cases[] = {
      {60, "Record validi: 4 su: 5 scartati: 1 doppi 0" + std::string(18, ' '),
       "Scrivo il record # 4 in C:\\FBB\\ROTTE\\ARCHIVIO\\HROUTE.SY  ok."},
      {40, "validi: 4 su: 5 scartati: 1 doppi 0     ",
       "Scrivo il record # 4 in C:\\FBB\\ROTT  ok."},
  };
  for (const width_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " columns");
    const station s;
    std::filesystem::create_directories(s.path("ROTTE/ARCHIVIO"));
    s.write("INIT.SRV", dos(init_srv(dir, "C:\\FBB\\")));
    s.write("ROTTE/ARCHIVIO/HROUTE.SYS", route_file(5));
    const terminal_run r = run_on_terminal(s, {}, "C.UTF-8", c.columns);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.screen.find(c.route_row + "\r\r\nRinomino "), std::string::npos) << r.screen;
    EXPECT_NE(r.screen.find("\r" + c.writer_row + "\r\nCreo il file di report"), std::string::npos)
        << r.screen;
    ASSERT_EQ(c.route_row.size(), c.columns);
    EXPECT_LE(c.writer_row.size(), c.columns);
  }
}

// The run leaves the cursor at the start of a new line: after a failure message too, and
// without an empty line where the text already ends with a line end, as quiet.
TEST(Terminal, TheRunEndsOnANewLine) {
  {
    const station s;
    const terminal_run r = run_on_terminal(s, {}, "C.UTF-8");
    EXPECT_EQ(r.status, 1);
    // The message on a line of its own, then standard error's line, which shares the terminal.
    EXPECT_EQ(r.screen, "\r\nNon riesco a leggere C:\\FBB\\HROUTE.SYS\r\nvaskel: " +
                            s.path("HROUTE.SYS") + ": No such file or directory\r\n");
  }
  {
    const station s;
    s.write("HROUTE.SYS", route_file(5));
    const terminal_run r = run_on_terminal(s, {"-q"}, "C");
    EXPECT_EQ(r.status, 0);
    std::string final_state = progress(5, 1, 0);
    final_state.back() = '\n';
    EXPECT_EQ(
        after_log_line(r.screen),
        on_terminal("/S per ordinamento record\nVASKEL v 1.6 Manutenzione hroute\nFile di "
                    "report: C:\\FBB\\VASKEL.RES\n" +
                    final_state + "Rinomino C:\\FBB\\HROUTE.SYS in C:\\FBB\\HROUTE.OLD  ok.\n" +
                    writer_state(4) +
                    "  ok.\nCreo il file di report C:\\FBB\\VASKEL.RES  ok.\nTerminato..\n"));
  }
}

// Names of the station's files that hold escape sequences, BEL, CR, LF, tab and a backslash:
// the terminal gets them in every path as text, the backslash as it is, and never a byte of
// them that it would act on; standard error, on the same terminal, one line with them as text.
TEST(Terminal, PathsShowTheirControlBytesAsText) {
  const station s;
  const std::string conf_dir = s.root() + "/c\x1b]0;t\x07\n";
  const std::string conf_dir_shown = s.root() + "/c\\x1b]0;t\\x07\\x0a";
  const std::string data = s.root() +
                           "/d\x1b[31m\x07"
                           "e\rf\tg\\h\x7f";
  const std::string data_shown = s.root() + "/d\\x1b[31m\\x07e\\x0df\\tg\\h\\x7f";
  std::filesystem::create_directories(conf_dir);
  std::filesystem::create_directories(data + "/mail");
  test_support::write_file(conf_dir + "/fbb.conf",
                           "data = \"" + data + "\"\nimport = \"" + data + "/mail/mail.in\"\n");
  test_support::write_file(data + "/hroute.sys", "X Q2DEF = Q2DEF.QA.QB\nX Q1ABC = Q1ABC.QA.QB\n");

  const terminal_run r = run_on_terminal(s, {"/S", "-c", conf_dir + "/fbb.conf"}, "C.UTF-8", 300);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.screen.find_first_of("\x1b\x07\t\x7f"), std::string::npos)
      << testing::PrintToString(r.screen);
  const std::string route = data_shown + "/hroute.sys";
  const std::string report = data_shown + "/mail/vaskel.res";
  for (const std::string& shown : {"File di report: " + report + "\n",
                                   "Rinomino " + route + " in " + data_shown + "/hroute.old  ok.",
                                   "Scrivo " + route + "  ok", "Creo il file di report " + report})
    EXPECT_NE(r.screen.find(on_terminal(shown)), std::string::npos) << shown;
  EXPECT_EQ(test_support::read_file(data + "/hroute.sys"),
            "X Q1ABC = Q1ABC.QA.QB\r\nX Q2DEF = Q2DEF.QA.QB\r\n");

  const terminal_run failed = run_on_terminal(s, {"-c", conf_dir + "/none.conf"}, "C.UTF-8");
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.screen, on_terminal("Spiacente non riesco ad aprire " + conf_dir_shown +
                                       "/none.conf\a\nvaskel: " + s.root() +
                                       "/c\\x1b]0;t\\x07\\x0a/none.conf: No such file or "
                                       "directory\n"));
}

}  // namespace
}  // namespace e2e
