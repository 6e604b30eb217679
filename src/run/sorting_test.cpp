#include "run/sorting.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "sort_oracle.h"
#include "test_support.h"

namespace run {

using linesort::sort_path;
namespace {

using test_support::file_exists;
using test_support::list_dir;
using test_support::read_file;
using test_support::write_file;

using test_support::dos;
using test_support::first_difference;
using test_support::joined;
using test_support::sorted_as_the_line_sort;

// Lines "L0000\n", "L0001\n", ... in an order that is not sorted, with letters of both cases.
std::vector<std::string> numbered_lines(size_t count) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < count; ++i) {
    char line[32];
    const size_t key = (i * 7919) % count;  // a permutation: 7919 is prime
    std::snprintf(line, sizeof line, "%c%05zu line\n", (key % 2) ? 'k' : 'K', key);
    lines.push_back(line);
  }
  return lines;
}

// A source and destination directory, and a scratch current directory for the run files.
struct sort_bench {
  test_support::scratch_dir root;
  std::string fbb = root / "fbb";
  std::string work = root / "work";
  sort_bench() {
    std::filesystem::create_directory(fbb);
    std::filesystem::create_directory(work);
  }
  std::string route_host() const { return fbb + "/HROUTE.SYS"; }
};

struct sort_outcome {
  bool ok = false;
  bool placed = false;
  std::string message;    // the failure's message when not ok
  std::string host_path;  // and the file the system's answer is about
  int error_number = 0;
  std::string console;
  int64_t run_counter = 0;
};

sort_outcome run_sort(const std::string& work, const sort_path& source,
                      const sort_path& destination, platform::disk& d, int64_t run_counter = 0) {
  const test_support::cwd_guard in_work(work);
  sort_outcome result;
  {
    console::screen out(&result.console);
    console::error_lines errors;
    base::outcome<linesort::placed_result> sorted =
        sort_file(source, destination, run_counter, {out, errors, d});
    result.ok = sorted.ok();
    if (sorted.ok()) {
      result.placed = !sorted.value().trouble;
    } else {
      result.message = sorted.error().message;
      result.host_path = sorted.error().host_path;
      result.error_number = sorted.error().error_number;
    }
  }
  result.run_counter = run_counter;
  return result;
}

sort_outcome sort_route_file(const sort_bench& b, const std::string& bytes,
                             int64_t run_counter = 0) {
  write_file(b.route_host(), bytes);
  platform::disk d;
  const sort_path route{"C:\\FBB\\HROUTE.SYS", b.route_host()};
  return run_sort(b.work, route, route, d, run_counter);
}

std::string run_name(int64_t n) {
  return "%tmp" + std::to_string(n);
}

TEST(SortFile, EmptySourceMakesOneEmptyRunAndNoMerge) {
  const sort_bench b;
  const sort_outcome r = sort_route_file(b, "");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_TRUE(r.placed);
  EXPECT_EQ(r.console, "\nOrdinamento record    ok\nScrivo C:\\FBB\\HROUTE.SYS  ok");
  EXPECT_EQ(r.run_counter, 1);  // %tmp0 only
  EXPECT_TRUE(file_exists(b.route_host()));
  EXPECT_EQ(read_file(b.route_host()), "");
  EXPECT_EQ(list_dir(b.work), "");
}

// The counts that follow from runs of 1024 lines: runs made, dots shown, names used.
TEST(SortFile, RunsOf1024LinesMergedOldestFirst) {
  struct count_case {
    size_t lines;
    int64_t names_used;  // runs plus merges
    std::string phase1_dots, phase2_dots;
  };
  const count_case cases[] = {
      {1, 1, "", ""},
      {1023, 1, "", ""},
      {1024, 3, ".", "."},  // a full run, an empty run, one merge
      {1025, 3, ".", "."},
      {2 * 1024 + 452, 5, "..", ".."},  // %tmp0, %tmp1, %tmp2; %tmp3 = 0 + 1; %tmp4 = 2 + 3
      {4 * 1024 + 1, 9, "....", "...."},
  };
  for (const count_case& c : cases) {
    SCOPED_TRACE(c.lines);
    const sort_bench b;
    const std::vector<std::string> lines = numbered_lines(c.lines);
    const sort_outcome r = sort_route_file(b, dos(joined(lines)));
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(r.placed);
    EXPECT_EQ(r.console, "\nOrdinamento record" + c.phase1_dots +
                             "    ok\nScrivo C:\\FBB\\HROUTE.SYS" + c.phase2_dots + "  ok");
    EXPECT_EQ(r.run_counter, c.names_used);
    EXPECT_EQ(
        first_difference(read_file(b.route_host()), dos(joined(sorted_as_the_line_sort(lines)))),
        "");
    EXPECT_EQ(list_dir(b.work), "");  // no run file is left
    EXPECT_EQ(list_dir(b.fbb), "HROUTE.SYS");
  }
}

TEST(SortFile, RunNamesContinueFromTheCounter) {
  const sort_bench b;
  const sort_outcome r = sort_route_file(b, dos(joined(numbered_lines(1500))), 7);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.run_counter, 10);  // %tmp7, %tmp8, merged into %tmp9
  EXPECT_EQ(list_dir(b.work), "");
}

// Lines equal but for letter case: within a run they keep their input order, a merge writes
// the line of its second run first, and the queue merges oldest first. Many lines alike in
// their first eight bytes and differing only after them, or in length, too. Every line must
// land where the rules put it, and where the order is spelt out by hand, there.
TEST(SortFile, LinesEqualButForCaseLandWhereTheRulesPutThem) {
  struct case_variants {
    const char* name;
    std::vector<std::string> lines;
    int64_t names_used;                       // runs plus merges
    std::vector<std::string> expected_front;  // the first lines of the result, by hand
  };
  std::vector<case_variants> cases;

  // Run %tmp0 holds three variants, %tmp1 two, %tmp2 one. %tmp3 = %tmp0 + %tmp1: %tmp1's
  // lines first. %tmp4 = %tmp2 + %tmp3: %tmp3's lines first, so the newest run's line comes
  // last.
  std::vector<std::string> three_runs(2 * 1024 + 3);
  for (size_t i = 0; i < three_runs.size(); ++i) three_runs[i] = "M" + std::to_string(i) + "\n";
  three_runs[5] = "abc\n";
  three_runs[9] = "ABC\n";
  three_runs[900] = "Abc\n";
  three_runs[1024 + 3] = "aBc\n";
  three_runs[1024 + 1000] = "ABc\n";
  three_runs[2 * 1024 + 2] = "abC\n";
  cases.push_back({"three runs, two merges",
                   three_runs,
                   5,
                   {"aBc\n", "ABc\n", "abc\n", "ABC\n", "Abc\n", "abC\n"}});

  // A single merge: within each run input order, and on equal lines the second run's first.
  std::vector<std::string> two_runs(1024 + 2);
  for (size_t i = 0; i < two_runs.size(); ++i) two_runs[i] = "Z" + std::to_string(i) + "\n";
  two_runs[0] = "key\n";
  two_runs[1023] = "KEY\n";
  two_runs[1024] = "Key\n";
  two_runs[1025] = "kEY\n";
  cases.push_back({"two runs, one merge", two_runs, 3, {"Key\n", "kEY\n", "key\n", "KEY\n"}});

  const std::string bases[] = {"abcdefgh\n",
                               "abcdefghi\n",
                               "abcdefgh \n",
                               "abc\n",
                               "ab\n",
                               "abcdefghijklmnopq\n",
                               "abcdefghijklmnopr\n",
                               "b\n",
                               std::string("ab\0\n", 4)};
  std::vector<std::string> every_run;
  uint32_t seed = 12345;
  const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (size_t i = 0; i < 3 * 1024 + 100; ++i) {
    std::string line = bases[next() % std::size(bases)];
    for (char& c : line)
      if (c >= 'a' && c <= 'z' && next() % 2) c = static_cast<char>(c - 32);
    every_run.push_back(line);
  }
  cases.push_back({"variants in every run", every_run, 7, {}});

  for (const case_variants& c : cases) {
    SCOPED_TRACE(c.name);
    const sort_bench b;
    const sort_outcome r = sort_route_file(b, dos(joined(c.lines)));
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.run_counter, c.names_used);
    const std::string sorted = read_file(b.route_host());
    EXPECT_EQ(first_difference(sorted, dos(joined(sorted_as_the_line_sort(c.lines)))), "");
    const std::string front = dos(joined(c.expected_front));
    EXPECT_EQ(sorted.substr(0, front.size()), front);
  }
}

std::vector<std::string> fillers(size_t count) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < count; ++i) lines.push_back("F" + std::to_string(1000 + i) + "\n");
  return lines;
}

// A line longer than 1023 bytes reaches the sort as pieces, each sorted as a line of its own
// and each ending a line in the result, whether the pieces pass through a merge or not.
TEST(SortFile, LongLinesAreSortedAsPieces) {
  const std::string piece1(1023, 'm'), piece2(1023, 'c'), tail = std::string(454, 'x') + "\n";
  const std::string long_line = piece1 + piece2 + tail;
  for (const size_t before : {size_t{0}, size_t{1024}, size_t{1500}}) {
    SCOPED_TRACE(before);
    std::vector<std::string> lines = fillers(before);
    lines.push_back("b\n");
    lines.push_back(long_line);
    lines.push_back("n\n");
    std::vector<std::string> expected = fillers(before);
    expected.insert(expected.begin(), {"b\n", piece2 + "\n"});
    expected.insert(expected.end(), {piece1 + "\n", "n\n", tail});
    const sort_bench b;
    const sort_outcome r = sort_route_file(b, dos(joined(lines)));
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(first_difference(read_file(b.route_host()), dos(joined(expected))), "");
    EXPECT_EQ(list_dir(b.work), "");
  }
}

TEST(SortFile, ALineOfExactly1023BytesLeavesItsLineEndAsAPiece) {
  // The line end after 1023 bytes is a piece of its own: an empty line, sorted first, while
  // the 1023 bytes sort last and end the file without a line end.
  const std::string line(1023, 'q');
  for (const size_t before : {size_t{0}, size_t{1030}}) {
    SCOPED_TRACE(before);
    std::vector<std::string> lines = fillers(before);
    lines.push_back(line + "\n");
    std::vector<std::string> expected = fillers(before);
    expected.insert(expected.begin(), "\n");
    expected.push_back(line);
    const sort_bench b;
    const sort_outcome r = sort_route_file(b, dos(joined(lines)));
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(first_difference(read_file(b.route_host()), dos(joined(expected))), "");
  }
}

// A last line without LF never runs together with the line written after it; where it lands
// last, it stays without a line end.
TEST(SortFile, LastLineWithoutLineEnd) {
  struct edge_case {
    size_t before;
    std::string last, expected_head, expected_tail;
  };
  const edge_case cases[] = {
      {0, "A", "A\n", ""},     // sorts first, alone in its run
      {0, "Z", "", "Z"},       // sorts last
      {1030, "A", "A\n", ""},  // sorts first after a merge
      {1030, "Z", "", "Z"},
      {1024, "A", "A\n", ""},  // alone in the second run
      {2 * 1024 + 10, "A", "A\n", ""},
  };
  for (const edge_case& c : cases) {
    SCOPED_TRACE(c.before);
    SCOPED_TRACE(c.last);
    std::vector<std::string> lines = fillers(c.before);
    if (c.before == 0) lines = {"G\n", "M\n"};
    const std::string body = dos(joined(lines));
    const sort_bench b;
    const sort_outcome r = sort_route_file(b, body + c.last);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(
        first_difference(read_file(b.route_host()), dos(c.expected_head) + body + c.expected_tail),
        "");
  }
}

TEST(SortFile, LineWithoutLineEndLastInItsRunButNotInTheResult) {
  // The second run is "A", "F1500" without LF; the merge writes that line before the equal
  // F1500 of the first run (it is shorter), and then puts a line end after it.
  std::vector<std::string> lines = fillers(1024);
  lines.push_back("A\n");
  const std::string source = dos(joined(lines)) + "F1500";
  std::vector<std::string> expected = fillers(1024);
  expected.insert(expected.begin() + 500, "F1500\n");
  expected.insert(expected.begin(), "A\n");
  const sort_bench b;
  const sort_outcome r = sort_route_file(b, source);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(first_difference(read_file(b.route_host()), dos(joined(expected))), "");
}

TEST(SortFile, FailsWhenTheSourceCannotBeOpened) {
  const sort_bench b;
  platform::disk d;
  const sort_path source{"C:\\FBB\\NONE.SYS", b.fbb + "/NONE.SYS"};
  const sort_outcome r = run_sort(b.work, source, source, d);
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.message, "Errore: Non riesco ad aprire C:\\FBB\\NONE.SYS\n");
  EXPECT_EQ(r.console, "");
  EXPECT_EQ(r.run_counter, 0);
  EXPECT_EQ(list_dir(b.work), "");
  EXPECT_EQ(list_dir(b.fbb), "");
}

// A run file that cannot be opened for writing counts as a failed write of its phase. A
// directory of the run file's name blocks it, whoever runs the test.
TEST(SortFile, RunFileThatCannotBeCreated) {
  struct blocked_case {
    size_t lines;
    std::string blocked;
    std::string message;
    std::string console;
    std::string left;  // the work directory afterwards
  };
  const std::string phase1 = "Errore: Nella scrittura del file temporaneo\n";
  const std::string phase2 = "Errore non riesco a creare il file temporaneo\n";
  const blocked_case cases[] = {
      {10, "%tmp0", phase1, "\nOrdinamento record", "%tmp0"},
      // %tmp0 and %tmp1 were queued and are deleted.
      {2 * 1024 + 5, "%tmp2", phase1, "\nOrdinamento record..", "%tmp2"},
      // The first merge's output: its inputs stay, the queued %tmp2 and %tmp3 go.
      {3 * 1024 + 5, "%tmp4", phase2, "\nOrdinamento record...    ok\nScrivo C:\\FBB\\HROUTE.SYS",
       "%tmp0 %tmp1 %tmp4"},
      // The second merge's output: %tmp4 is queued and deleted.
      {3 * 1024 + 5, "%tmp5", phase2, "\nOrdinamento record...    ok\nScrivo C:\\FBB\\HROUTE.SYS.",
       "%tmp2 %tmp3 %tmp5"},
  };
  for (const blocked_case& c : cases) {
    SCOPED_TRACE(c.blocked);
    const sort_bench b;
    std::filesystem::create_directory(b.work + "/" + c.blocked);
    const std::string source = dos(joined(numbered_lines(c.lines)));
    const sort_outcome r = sort_route_file(b, source);
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.console, c.console);
    EXPECT_EQ(list_dir(b.work), c.left);
    EXPECT_TRUE(read_file(b.route_host()) == source);  // the route file is intact
    EXPECT_EQ(list_dir(b.fbb), "HROUTE.SYS");
  }
}

// The run files a merge works on: with `runs` runs made in phase 1, the inputs of the merge
// whose output is run number `output`.
std::pair<int64_t, int64_t> merge_inputs(int64_t runs, int64_t output) {
  std::deque<int64_t> queue;
  for (int64_t i = 0; i < runs; ++i) queue.push_back(i);
  for (int64_t next = runs; queue.size() > 1; ++next) {
    const int64_t a = queue.front();
    queue.pop_front();
    const int64_t b = queue.front();
    queue.pop_front();
    if (next == output) return {a, b};
    queue.push_back(next);
  }
  return {-1, -1};
}

std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

// Every file operation of a sort made to fail in turn: each failure gives its message and
// leaves exactly the disk state promised for it, and the route file is always complete. Of
// them, `checks` are the looks at the source just before the result (or its copy) takes the
// destination's place.
void sweep_faults(const std::string& route_dir, const std::string& work, int checks) {
  const std::string route_host = route_dir + "/HROUTE.SYS";
  const sort_path route{"C:\\FBB\\HROUTE.SYS", route_host};
  const std::string unsorted = dos(joined(numbered_lines(2 * 1024 + 452))) + "last";
  const int64_t runs = 3;

  write_file(route_host, unsorted);
  ::chmod(route_host.c_str(), 0640);
  platform::disk clean;
  const sort_outcome reference = run_sort(work, route, route, clean);
  ASSERT_TRUE(reference.ok && reference.placed) << reference.message;
  const std::string sorted = read_file(route_host);
  ASSERT_NE(sorted, unsorted);
  const int64_t operations = clean.operations;
  ASSERT_GT(operations, 20);
  int unlooked = 0;

  for (int64_t k = 0; k < operations; ++k) {
    SCOPED_TRACE("failing operation " + std::to_string(k));
    for (const auto& entry : std::filesystem::directory_iterator(work))
      std::filesystem::remove(entry.path());
    write_file(route_host, unsorted);
    ::chmod(route_host.c_str(), 0640);
    platform::disk d;
    d.fail_at = k;
    const sort_outcome r = run_sort(work, route, route, d);
    const std::set<std::string> left = names_in(work);
    const std::string now = read_file(route_host);
    EXPECT_EQ(names_in(route_dir), std::set<std::string>{"HROUTE.SYS"});
    struct stat st;
    ASSERT_EQ(::stat(route_host.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    const std::string last_run = run_name(r.run_counter - 1);

    if (!r.ok) {
      EXPECT_TRUE(now == unsorted);
      if (r.message == "Errore: Non riesco ad aprire C:\\FBB\\HROUTE.SYS\n") {
        EXPECT_TRUE(left.empty());
      } else if (r.message == "\nNon riesco a leggere C:\\FBB\\HROUTE.SYS") {
        // The look at the source just before the result's rename failed: the result goes,
        // and the system's answer about the source is told.
        EXPECT_TRUE(left.empty());
        EXPECT_EQ(r.host_path, route_host);
        EXPECT_EQ(r.error_number, EIO);
        ++unlooked;
      } else if (r.message == "Errore: Nella scrittura del file temporaneo\n") {
        // At most the run that failed, never a queued one.
        EXPECT_LE(left.size(), 1u);
        if (!left.empty()) {
          EXPECT_EQ(*left.begin(), last_run);
        }
      } else if (r.message == "Errore non riesco a creare il file temporaneo\n") {
        const auto [a, b] = merge_inputs(runs, r.run_counter - 1);
        ASSERT_GE(a, 0);
        EXPECT_TRUE(left.count(run_name(a)) && left.count(run_name(b)));
        std::set<std::string> allowed = {run_name(a), run_name(b), last_run};
        for (const std::string& name : left) EXPECT_TRUE(allowed.count(name)) << name;
      } else {
        ADD_FAILURE() << "unexpected message " << r.message;
      }
    } else if (r.placed) {
      EXPECT_TRUE(now == sorted);
      EXPECT_EQ(r.console, reference.console);
      // A failed delete of a merged input is ignored, as every delete is.
      EXPECT_LE(left.size(), 1u);
    } else {
      const std::string shown = r.console.substr(reference.console.size());
      EXPECT_EQ(r.console.substr(0, reference.console.size()), reference.console);
      EXPECT_TRUE(shown == " Errore apertura C:\\FBB\\HROUTE.SYS" ||
                  shown == " Errore scrittura C:\\FBB\\HROUTE.SYS" ||
                  shown == " Errore apertura " + last_run || shown == " Errore lettura " + last_run)
          << shown;
      if (now == unsorted) {
        // The destination keeps its contents; the result run stays, complete.
        EXPECT_EQ(left, std::set<std::string>{last_run});
        EXPECT_TRUE(read_file(work + "/" + last_run) == sorted);
      } else {
        // Only the durability of a result already in place could not be confirmed.
        EXPECT_TRUE(now == sorted);
        EXPECT_EQ(shown, " Errore scrittura C:\\FBB\\HROUTE.SYS");
      }
    }
  }
  EXPECT_EQ(unlooked, checks);
}

TEST(SortFile, EveryFailingOperationLeavesThePromisedState) {
  const sort_bench b;
  sweep_faults(b.fbb, b.work, 1);
}

TEST(SortFile, EveryFailingOperationLeavesThePromisedStateAcrossFileSystems) {
  const sort_bench b;
  const test_support::other_file_system_dir other(b.work);
  if (other.path().empty()) GTEST_SKIP() << "no second file system found beside " << b.work;
  // The rename's check, then the copy's.
  sweep_faults(other.path(), b.work, 2);
}

}  // namespace
}  // namespace run
