/*
 * Checks the operator's messages against their expected bytes, with paths and lines full of
 * control characters. Dry-run entries and standard error lines must show control bytes and
 * backslashes as text in every mode, while console texts do so for control bytes only after
 * `show_paths_escaped(true)`. That setting is shared by the whole process, so the last test, which
 * turns it on, also has to turn it off.
 */
#include "console/texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace console::texts {
namespace {

TEST(Texts, DroppedLineShowsEveryControlByteAsText) {
  struct shown_case {
    std::string text;
    std::string entry;
  };
  // One final LF is taken off before the bytes are shown, and the entry gets its own. The row with
  // 0, 1, 0x0A, LF thus shows its first LF as \x0a and drops the second; its explicit length of 4
  // keeps the NUL from ending the string. Space and ~ sit just inside the range shown as is, and
  // the bytes from 0x80 up would look negative where char is signed.
  const shown_case cases[] = {
      {"plain text\n", "7\tformato\tplain text\n"},
      {"no LF", "7\tformato\tno LF\n"},
      {"\n", "7\tformato\t\n"},
      {"a\tb\\c\n", "7\tformato\ta\\tb\\\\c\n"},
      {"\x1B[2J\a\r\x7F\x1F ~\n", "7\tformato\t\\x1b[2J\\x07\\x0d\\x7f\\x1f ~\n"},
      {std::string("\0\x01\x0A\n", 4), "7\tformato\t\\x00\\x01\\x0a\n"},
      {"\x80\xB0\xDB\xFF\n", "7\tformato\t\x80\xB0\xDB\xFF\n"},
  };
  for (const shown_case& c : cases) {
    // The text holds raw control bytes, so the trace prints it in quoted, escaped form.
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(dropped_line(7, reason_format, c.text), c.entry);
  }
  EXPECT_EQ(dropped_line_start(123, reason_after_end), "123\tdopo Ctrl-Z\t");
}

// A directory name with an escape sequence, BEL, LF, CR, tab, a backslash and DEL.
const std::string kOdd =
    "/st\x1b[2J\x07"
    "a\nvaskel: forged\rb\tc\\d\x7f";
const std::string kOddOnErrors = "/st\\x1b[2J\\x07a\\x0avaskel: forged\\x0db\\tc\\\\d\\x7f";

TEST(Texts, LinesOfStandardErrorShowTheBytesOfTheirPathsAndAnswersAsText) {
  struct error_case {
    std::string line;
    std::string shown;
  };
  // The wording for errors 2, 13 and 21 is written out, so these rows rely on the C library's
  // messages; 95 and 40 take theirs from strerror.
  const error_case cases[] = {
      {system_answer(kOdd, 2), "vaskel: " + kOddOnErrors + ": No such file or directory\n"},
      {lock_held(kOdd), "vaskel: " + kOddOnErrors +
                            ": un altro vaskel tiene bloccata questa "
                            "directory\n"},
      {no_lock(kOdd, 95), "vaskel: " + kOddOnErrors + ": " + std::strerror(95) +
                              ", proseguo senza bloccare la directory\n"},
      {under_unset_drive(kOdd, 2, 'C'),
       "vaskel: " + kOddOnErrors +
           ": No such file or directory (l'unita' C: e' / perche' VASKEL_DRIVE_C non e' "
           "impostata)\n"},
      {too_many_names(kOdd, 65000),
       "vaskel: " + kOddOnErrors +
           ": ha gia' 65000 nomi (link fisici), quanti ne consente il suo file system, e "
           "HROUTE.OLD non puo' esserne un altro; togli quelli che non servono (find -samefile) "
           "e ripeti vaskel\n"},
      {run_file_refused(kOdd, "%tmp0", 13),
       "vaskel: " + kOddOnErrors +
           ": la directory corrente non accetta il file temporaneo "
           "%tmp0: Permission denied; esegui vaskel /S da una directory che accetti i file "
           "temporanei\n"},
      {would_fail(kOdd, place_report, 21),
       "vaskel: " + kOddOnErrors +
           ": un'esecuzione non potrebbe sostituire il report: Is a "
           "directory\n"},
      {others_may_change(kOdd, platform::other_writer::not_judged, "", 40),
       "vaskel: " + kOddOnErrors + ": non so dire chi puo' cambiarlo (" + std::strerror(40) +
           "); vaskel come root non lavora dove non sa chi puo' cambiare le cose: avvialo "
           "con -u e l'utente della stazione\n"},
      {usage_error("-\x1b"),
       "vaskel: opzione sconosciuta: -\\x1b\nUsa vaskel --help per l'uso "
       "del programma\n"},
  };
  for (const error_case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(c.line, c.shown);
  }
  const std::string none =
      no_configuration(kOdd + "/INIT.SRV", true, kOdd + "/vaskel", false, {kOdd + "/fbb.conf"});
  // The three LFs are the message's own. One let through from a path would raise the count, which
  // is why LF is absent from the set searched next.
  EXPECT_EQ(std::count(none.begin(), none.end(), '\n'), 3) << none;
  EXPECT_EQ(none.find_first_of("\x1b\x07\r\t\x7f"), std::string::npos) << none;
}

// The console's texts that hold a path, made with `path`.
std::vector<std::string> texts_with(const std::string& path) {
  // Starting at " vaskel " leaves the local time out of the comparison. Without that match, substr
  // would throw std::out_of_range.
  const std::string log_line = log_start(0, path);
  return {
      renaming(path, path), cannot_open_config(path),
      station_busy(path),   std::string(record_progress(path).view()),
      error_opening(path),  log_line.substr(log_line.find(" vaskel ")),
  };
}

// The same texts made with a plain stand-in, with `path` put in its place.
std::vector<std::string> texts_showing(const std::string& path) {
  std::vector<std::string> texts = texts_with("@");
  // Ends only if `path` holds no '@', since each pass searches again from the start.
  for (std::string& text : texts)
    for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, path);
  return texts;
}

// Paths on the console keep every byte until a run says otherwise (a console redirected
// without -q); shown escaped, their control bytes show as text and their backslashes stay.
TEST(Texts, PathsOnTheConsoleShowTheirControlBytesAsTextWhenTheRunSaysSo) {
  const std::string dos_path = "C:\\F\x1b[2J\x07\\\x7f\n\t.SYS";
  EXPECT_EQ(texts_with(dos_path), texts_showing(dos_path));
  show_paths_escaped(true);
  const std::vector<std::string> escaped = texts_with(dos_path);
  // Reset before comparing: `escaped` already holds its finished strings, and "@" reads the same
  // in either mode.
  show_paths_escaped(false);
  // The two backslashes before x7f are not a doubled one: the first is the path's separator, the
  // second begins \x7f.
  EXPECT_EQ(escaped, texts_showing("C:\\F\\x1b[2J\\x07\\\\x7f\\x0a\\t.SYS"));
  EXPECT_EQ(texts_with(dos_path), texts_showing(dos_path));
}

}  // namespace
}  // namespace console::texts
