#include "run/record_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "console/texts.h"
#include "test_support.h"

namespace run {
namespace {

using test_support::read_file;
using test_support::scratch_dir;

constexpr std::string_view kRoutePath = "C:\\FBB\\SYSTEM\\HROUTE.SYS";

enum class console_kind { redirected, quiet, terminal };

// One writer's run: its outcome, the new file and the console.
struct write_seen {
  bool ok = false;
  base::failure failure;
  std::string file;
  std::string console;
};

write_seen run_writer(const route::record_store& store, const scratch_dir& dir, console_kind kind,
                      int64_t fail_at, int64_t* operations = nullptr) {
  write_seen seen;
  const std::string path = dir / "HROUTE.SYS.%new";
  ::unlink(path.c_str());
  const std::string terminal_path = dir / "terminal";
  const int terminal_fd = ::open(terminal_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  {
    std::optional<console::screen> out;
    if (kind == console_kind::terminal) {
      out.emplace(terminal_fd, true, console::upper_half::as_bytes);
    } else {
      out.emplace(&seen.console);
      if (kind == console_kind::quiet) console::be_quiet(*out);
    }
    platform::disk d;
    d.fail_at = fail_at;
    console::error_lines errors;
    // The new file made as its caller makes it, through the same fault seam.
    platform::file_handle made = platform::create_exclusive(d, path, 0666);
    const int made_error = made.error();
    base::status s = made.valid()
                         ? write_records(store, kRoutePath, made, path, {*out, errors, d})
                         : base::status(base::failure{std::string(console::texts::write_failed),
                                                      path, made_error});
    seen.ok = s.ok();
    if (!s.ok()) seen.failure = s.error();
    if (operations != nullptr) *operations = d.operations;
    console::flush_console(*out);
  }
  ::close(terminal_fd);
  if (kind == console_kind::terminal) seen.console = read_file(terminal_path);
  seen.file = read_file(path);
  return seen;
}

// The writer's progress state for record `number`.
std::string state_for(int64_t number) {
  console::counter_line progress = console::texts::record_progress(kRoutePath);
  progress.set(0, number);
  return std::string(progress.view());
}

// Quiet and on a terminal the writer lays out only the states it shows. Whatever operation
// fails, each gives the outcome and the file of the redirected writer, which shows every
// state; quiet shows that writer's last state, and a terminal draws states of it in order,
// the last one last.
TEST(WriteStore, ShownStatesAreThoseOfTheWriterThatShowsEveryState) {
  scratch_dir dir;
  route::record_store store;
  for (int n = 0; n < 6000; ++n) {
    const std::string call = "Q" + std::to_string(n) + "AB";
    route::store_record(store, call,
                        "X " + call + " = Q1BBS.#" + std::to_string(n % 97) + ".ITA.EU\n");
  }
  int64_t operations = 0;
  const write_seen whole = run_writer(store, dir, console_kind::redirected, -1, &operations);
  ASSERT_TRUE(whole.ok);
  ASSERT_GE(operations, 4);  // the making and several writes
  for (int64_t fail_at = -1; fail_at < operations; ++fail_at) {
    SCOPED_TRACE("operation " + std::to_string(fail_at) + " failing");
    const write_seen every = run_writer(store, dir, console_kind::redirected, fail_at);
    EXPECT_EQ(every.ok, fail_at < 0);
    // Every state after the line end, up to the record the writer stopped before; nothing
    // when the new file could not be made.
    const std::string before = every.console.empty() ? "" : "\n";
    std::vector<std::string> states;
    std::string all = before;
    while (all.size() < every.console.size()) {
      states.push_back(state_for(static_cast<int64_t>(states.size()) + 1));
      all += states.back();
    }
    ASSERT_EQ(all, every.console);
    for (const console_kind kind : {console_kind::quiet, console_kind::terminal}) {
      SCOPED_TRACE(kind == console_kind::quiet ? "quiet" : "terminal");
      const write_seen few = run_writer(store, dir, kind, fail_at);
      EXPECT_EQ(few.ok, every.ok);
      EXPECT_EQ(few.failure.message, every.failure.message);
      EXPECT_EQ(few.failure.host_path, every.failure.host_path);
      EXPECT_EQ(few.failure.error_number, every.failure.error_number);
      EXPECT_EQ(few.file, every.file);
      if (kind == console_kind::quiet) {
        // Quiet writes no empty line: the line end before the states goes where nothing was
        // shown before it.
        EXPECT_EQ(few.console, states.empty() ? "" : states.back());
        continue;
      }
      // Each drawn state returns to column 1 first.
      ASSERT_TRUE(few.console.starts_with(before));
      std::vector<std::string> drawn;
      for (size_t at = before.size(); at < few.console.size();) {
        ASSERT_EQ(few.console[at], '\r');
        const size_t next = few.console.find('\r', at + 1);
        drawn.push_back(few.console.substr(at + 1, next - at - 1));
        at = next == std::string::npos ? few.console.size() : next;
      }
      ASSERT_EQ(drawn.empty(), states.empty());
      if (drawn.empty()) continue;
      EXPECT_EQ(drawn.back(), states.back());
      EXPECT_EQ(test_support::first_out_of_order(drawn, states), "")
          << "drawn out of order or never shown";
    }
  }
}

}  // namespace
}  // namespace run
