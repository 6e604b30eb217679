#include "run/counted_pass.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/signals.h"
#include "route_files.h"
#include "test_support.h"

namespace run {
namespace {

using test_support::read_file;
using test_support::scratch_dir;
using test_support::write_file;

// One pass as the run makes it, and all it left: its outcome, the records, the console.
struct pass_seen {
  std::optional<route::pass_counters> counters;
  base::failure failure;
  std::vector<std::pair<uint64_t, std::string>> records;
  std::string console;
};

enum class console_kind { redirected, quiet, terminal };

pass_seen run_pass(const std::string& path, console_kind kind, platform::disk& d,
                   const scratch_dir& dir) {
  pass_seen seen;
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
    const platform::interruption_guard guard;
    base::outcome<dostext::text_stream> route = dostext::open_stream(d, path, 512);
    EXPECT_TRUE(route.ok());
    if (!route.ok()) return seen;
    route::record_store store;
    base::outcome<route::pass_counters> result = counted_pass(route.value(), path, store, *out);
    if (result.ok()) {
      seen.counters = result.value();
    } else {
      seen.failure = result.error();
    }
    for (const route::route_record& r : store.records())
      seen.records.emplace_back(r.line_number, r.text_view());
    console::flush_console(*out);
  }
  ::close(terminal_fd);
  if (kind == console_kind::terminal) seen.console = read_file(terminal_path);
  return seen;
}

// The progress states of a redirected console: each one ends with its CR.
std::vector<std::string> states_of(const std::string& console) {
  std::vector<std::string> states;
  size_t from = 0;
  for (size_t cr = console.find('\r'); cr != std::string::npos; cr = console.find('\r', from)) {
    states.push_back(console.substr(from, cr + 1 - from));
    from = cr + 1;
  }
  EXPECT_EQ(from, console.size()) << "text after the last state";
  return states;
}

// Quiet and on a terminal the pass lays out only the states that are shown. Whatever ends the
// pass (its end, a read failure, an interruption), each gives the outcome and the records of
// the redirected pass, which shows every state; quiet shows that pass's last state ended by a
// line end, and a terminal draws states of that pass in their order, the last one last.
TEST(RoutePass, ShownStatesAreThoseOfThePassThatShowsEveryState) {
  scratch_dir dir;
  const std::string path = dir / "HROUTE.SYS";
  for (const unsigned seed : {1u, 2u, 3u}) {
    write_file(path, generated_route_file(test_support::route_mix::few_call_signs, seed,
                                          12000 + static_cast<int>(seed) * 777));
    platform::disk clean;
    const pass_seen whole = run_pass(path, console_kind::redirected, clean, dir);
    ASSERT_TRUE(whole.counters);
    // The reads: from operation 1 (after the open) to the one that finds the end.
    const int64_t operations = clean.operations;
    ASSERT_GT(operations, 20);
    enum class ends { complete, read_failure, interruption, either };
    struct fault_case {
      const char* what;
      int64_t fail_at;
      int64_t signal_at;
      ends end;
    };
    const fault_case cases[] = {
        {"the whole file", -1, -1, ends::complete},
        {"the first read failing", 1, -1, ends::read_failure},
        {"a read failing early", 9, -1, ends::read_failure},
        {"a read failing in the middle", operations / 2, -1, ends::read_failure},
        {"the last read failing", operations - 1, -1, ends::read_failure},
        // Looked at every 4096 lines: noticed at once, later, or not before the end.
        {"an interruption before the first read", -1, 1, ends::interruption},
        {"an interruption in the middle", -1, operations / 2, ends::interruption},
        {"an interruption before the last read", -1, operations - 1, ends::either},
    };
    for (const fault_case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", seed " + std::to_string(seed));
      platform::disk faults;
      faults.fail_at = c.fail_at;
      faults.signal_at = c.signal_at;
      faults.signal_number = SIGTERM;
      platform::disk d = faults;
      const pass_seen every = run_pass(path, console_kind::redirected, d, dir);
      const std::vector<std::string> states = states_of(every.console);
      if (c.end == ends::complete) {
        EXPECT_EQ(every.console, whole.console);
      }
      if (c.end != ends::either) {
        EXPECT_EQ(every.counters.has_value(), c.end == ends::complete);
      }
      if (c.end == ends::read_failure) {
        EXPECT_EQ(every.failure.error_number, EIO);
      }
      if (c.end == ends::interruption) {
        EXPECT_EQ(every.failure.signal, SIGTERM);
      }
      // A read failing at once leaves no state at all.
      EXPECT_EQ(states.empty(), c.fail_at == 1);
      std::string last = states.empty() ? "" : states.back();
      if (!last.empty()) last.back() = '\n';
      for (const console_kind kind : {console_kind::quiet, console_kind::terminal}) {
        SCOPED_TRACE(kind == console_kind::quiet ? "quiet" : "terminal");
        d = faults;
        const pass_seen few = run_pass(path, kind, d, dir);
        EXPECT_EQ(few.counters, every.counters);
        EXPECT_EQ(few.failure.message, every.failure.message);
        EXPECT_EQ(few.failure.host_path, every.failure.host_path);
        EXPECT_EQ(few.failure.error_number, every.failure.error_number);
        EXPECT_EQ(few.failure.signal, every.failure.signal);
        EXPECT_EQ(few.records, every.records);
        if (kind == console_kind::quiet) {
          EXPECT_EQ(few.console, last);
          continue;
        }
        // Drawn states, each a state of the redirected pass, in order.
        const std::vector<std::string> drawn = states_of(few.console);
        ASSERT_EQ(drawn.empty(), states.empty());
        if (drawn.empty()) continue;
        EXPECT_EQ(drawn.back(), states.back());
        EXPECT_EQ(test_support::first_out_of_order(drawn, states), "")
            << "drawn out of order or never shown";
      }
    }
  }
}

}  // namespace
}  // namespace run
