// A route file of a million lines on terminals narrower than the route pass's line: every
// state the screen gets holds whole counts only, the row never wraps, and below the width of
// the banner's box no banner is shown. Natively only: under a checker a million lines take
// too long.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/station.h"
#include "e2e/terminal.h"

namespace e2e {
namespace {

constexpr long kRecords = 4;
constexpr long kComments = 1'000'000;

// The counts a state shows: the records come first, then the comments. A state drawn during
// the pass has those before line n is judged (valid as total - discarded); the last one, at
// the end of the pass, those after every line.
struct counts {
  long valid, total, discarded;
};
counts before_line(long total) {
  const long discarded = std::max(0L, total - 1 - kRecords);
  return {total - discarded, total, discarded};
}
counts at_end(long total) {
  const long valid = std::min(total, kRecords);
  return {valid, total, total - valid};
}

// The counts a route state shows, in order, when it has the shape narrowing leaves: perhaps
// without its first word and the blanks after its colons, its first fields each with its
// count, then blanks. None for any other shape (a label without its count, say).
std::optional<std::vector<long>> shown_counts(std::string_view state) {
  if (state.starts_with("Record ")) state.remove_prefix(7);
  std::vector<long> counts;
  for (const std::string_view label : {"validi:", " su:", " scartati:", " doppi"}) {
    if (!state.starts_with(label)) break;
    state.remove_prefix(label.size());
    if (state.starts_with(' ')) state.remove_prefix(1);
    size_t digits = 0;
    while (digits < state.size() && state[digits] >= '0' && state[digits] <= '9') ++digits;
    if (digits == 0) return std::nullopt;
    counts.push_back(std::stol(std::string(state.substr(0, digits))));
    state.remove_prefix(digits);
  }
  if (counts.empty() || state.find_first_not_of(' ') != std::string_view::npos) return std::nullopt;
  return counts;
}

TEST(NarrowTerminal, CountsStayWholeAndTheBannerGoesBelowItsWidth) {
  struct width_case {
    unsigned short columns;
    bool banner;
    std::string final_state;  // the route pass's last state, as the row shows it
  };
  const width_case cases[] = {
      {30, false, "validi:4 su:1000004" + std::string(11, ' ')},
      {44, false, "validi:4 su:1000004 scartati:1000000 doppi 0"},
      {45, true, "validi:4 su:1000004 scartati:1000000 doppi 0 "},
  };
  std::string input;
  for (long i = 1; i <= kRecords; ++i) input += dos(numbered_record(i));
  for (long i = 0; i < kComments; ++i) input += "#\r\n";
  for (const width_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " columns");
    const station s;
    s.write("HROUTE.SYS", input);
    const terminal_run r = run_on_terminal(s, {}, "C", c.columns);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(s.read("HROUTE.OLD"), input);

    std::string rest = r.screen;
    const std::string header = on_terminal(
        "\n/S per ordinamento record\nVASKEL v 1.6 Manutenzione hroute\nFile di report: "
        "C:\\FBB\\VASKEL.RES\n");
    const size_t header_at = rest.find(header);
    ASSERT_NE(header_at, std::string::npos) << rest.substr(0, 400);
    // The banner, in the plain stand-ins of a terminal outside a UTF-8 locale, or nothing.
    const std::string banner = "\r\n" + std::string(45, '#') +
                               "\r\n#     - Manutenzione HROUTE per FBB -       #\r\n#" +
                               std::string(14, ' ') + "v1.6" + std::string(25, ' ') + "#\r\n" +
                               std::string(45, '#') + "\r\n\r\n";
    EXPECT_EQ(rest.substr(0, header_at), c.banner ? banner : "");
    rest.erase(0, header_at + header.size());

    const std::string rename = "\r\nRinomino C:\\FBB\\HROUTE.SYS in C:\\FBB\\HROUTE.OLD  ok.\r\n";
    const size_t rename_at = rest.find(rename);
    ASSERT_NE(rename_at, std::string::npos);
    const std::string route_region = rest.substr(0, rename_at);
    rest.erase(0, rename_at + rename.size());
    EXPECT_TRUE(route_region.ends_with("\r" + c.final_state + "\r"))
        << route_region.substr(route_region.size() - std::min<size_t>(route_region.size(), 100));
    long states = 0;
    long last_total = -1;
    for (size_t at = 0, end; at < route_region.size(); at = end + 1) {
      end = route_region.find('\r', at);
      ASSERT_NE(end, std::string::npos) << "a route state ends with its CR";
      const std::string state = route_region.substr(at, end - at);
      SCOPED_TRACE(state);
      ASSERT_EQ(state.size(), c.columns);  // a narrowed row, filled with blanks
      const std::optional<std::vector<long>> shown = shown_counts(state);
      ASSERT_TRUE(shown.has_value());
      ASSERT_GE(shown->size(), 2u);  // at 30 columns or more the total always fits
      const long total = (*shown)[1];
      EXPECT_GT(total, last_total);
      last_total = total;
      const counts expected = end + 1 == route_region.size() ? at_end(total) : before_line(total);
      EXPECT_EQ((*shown)[0], expected.valid);
      if (shown->size() > 2) {
        EXPECT_EQ((*shown)[2], expected.discarded);
      }
      if (shown->size() > 3) {
        EXPECT_EQ((*shown)[3], 0);
      }
      ++states;
    }
    EXPECT_EQ(last_total, kRecords + kComments);
    EXPECT_GE(states, 1);

    // The writer's states, then the closing text, which ends on a new line.
    const size_t writer_end = rest.find("  ok.");
    ASSERT_NE(writer_end, std::string::npos);
    for (size_t at = 0; at < writer_end;) {
      EXPECT_EQ(rest[at], '\r');
      const size_t end = std::min(rest.find('\r', at + 1), writer_end);
      EXPECT_TRUE(rest.compare(at + 1, 19, "Scrivo il record # ") == 0)
          << rest.substr(at, end - at);
      EXPECT_LE(end - at - 1 + (end == writer_end ? 5 : 0), c.columns);
      at = end;
    }
    EXPECT_EQ(
        rest.substr(writer_end),
        on_terminal("  ok.\nCreo il file di report C:\\FBB\\VASKEL.RES  ok.\n\nTerminato..\n"));
  }
}

}  // namespace
}  // namespace e2e
