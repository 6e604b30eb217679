// The route pass on threads beside the pass's own, with batches of 1 to 7 lines (so that
// every input crosses batch boundaries) and of the sizes a run takes by itself, against the
// pass alone: the same bytes on the console and on standard error, the same files, the same
// exit status and the same count of disk operations, on the fuzzers' inputs, with every disk
// operation failing in turn and with an interruption raised before every one in turn. Many
// runs in this process: natively, never under a checker (the sanitizer builds run it too).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "e2e/station.h"
#include "platform/disk.h"
#include "platform/signals.h"
#include "route/judged_reader.h"
#include "route/pass_threads.h"
#include "route/route_pass.h"
#include "route_files.h"
#include "run/run_program.h"
#include "test_support.h"

namespace e2e {
namespace {

using route::pass_threads;

// What a run left, every byte of it; the time stamps of the log and of the report (which
// two runs a second apart differ in) left out.
struct left_behind {
  int status = -1;
  int signal = 0;
  std::string out;
  std::string errors;
  std::string files;
  int64_t operations = 0;

  bool operator==(const left_behind&) const = default;
};

void PrintTo(const left_behind& l, std::ostream* os) {
  *os << "status " << l.status << ", signal " << l.signal << ", " << l.operations << " operations, "
      << l.out.size() << " bytes on the console, " << l.errors.size() << " on standard error, "
      << l.files.size() << " of files";
}

// A file made beside another under a name of its own ends in six letters and digits drawn
// at random: left out, as the time stamps are.
std::string without_drawn_names(const std::string& text) {
  const auto drawn_at = [&](size_t at) {
    if (text.compare(at, 2, ".%") != 0 || at + 8 > text.size()) return false;
    for (size_t i = at + 2; i < at + 8; ++i)
      if (!std::isalnum(static_cast<unsigned char>(text[i]))) return false;
    return true;
  };
  std::string shown;
  for (size_t at = 0; at < text.size();) {
    if (drawn_at(at)) {
      shown += ".%(drawn)";
      at += 8;
    } else {
      shown += text[at++];
    }
  }
  return shown;
}

// The station's files by name and bytes, VASKEL.RES without its date and time.
std::string station_files(const station& s) {
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(s.root()))
    if (entry.is_regular_file()) paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  std::string files;
  for (const auto& path : paths) {
    const std::string name = path.filename().string();
    std::string bytes = test_support::read_file(path.string());
    if (name == "VASKEL.RES") {
      const std::string lead = test_support::dos("\nVASKEL v 1.6 Manutenzione hroute\n\n");
      const size_t stamp_end = bytes.find('\r', lead.size());
      if (bytes.starts_with(lead) && stamp_end != std::string::npos)
        bytes.replace(lead.size(), stamp_end - lead.size(), "(stamp)");
    }
    files += without_drawn_names(path.lexically_relative(s.root()).string()) + "\n" + bytes + "\n";
  }
  return files;
}

struct disk_event {
  int64_t fail_at = -1;
  int64_t signal_at = -1;
};

// One run in this process on a station holding only INIT.SRV and `route` as HROUTE.SYS.
left_behind run_on(const station& s, const std::string& route, const std::vector<std::string>& args,
                   const pass_threads& how, disk_event event = {}) {
  for (const auto& entry : std::filesystem::directory_iterator(s.fbb_dir()))
    if (entry.path().filename() != "INIT.SRV") std::filesystem::remove_all(entry.path());
  s.write("HROUTE.SYS", route);
  const test_support::cwd_guard here(s.fbb_dir());
  std::vector<std::string> words{s.fbb_dir() + "/vaskel"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  platform::disk d;
  d.fail_at = event.fail_at;
  d.signal_at = event.signal_at;
  d.signal_number = SIGTERM;
  left_behind l;
  const run::program_end end =
      run::run_program(static_cast<int>(words.size()), argv.data(), d, {&l.out, &l.errors}, how);
  l.status = end.exit_status;
  l.signal = end.signal;
  l.operations = d.operations;
  // A quiet run's log begins with a line that holds the time.
  for (const std::string& a : args)
    if (a == "-q" || a == "-nq") l.out = after_log_line(l.out);
  l.errors = without_drawn_names(l.errors);
  l.out = without_drawn_names(l.out);
  l.files = station_files(s);
  return l;
}

constexpr pass_threads kAlone{.threads = 0};

// Several threads, each with every batch of 1 to 7 lines; the batch a run takes by itself;
// and a batch larger than most inputs.
std::vector<pass_threads> every_way() {
  std::vector<pass_threads> all;
  for (const int threads : {1, 3})
    for (size_t batch = 1; batch <= 7; ++batch) all.push_back({threads, batch});
  all.push_back({2, 0});
  all.push_back({4, 0});
  all.push_back({8, 4096});
  return all;
}

// Fewer, for the walks over every disk operation.
std::vector<pass_threads> walk_ways() {
  return {{1, 1}, {2, 3}, {3, 7}, {4, 0}};
}

// Where two runs' bytes part, for the failure message.
std::string parting(const left_behind& got, const left_behind& want) {
  if (got.out != want.out) return "console: " + test_support::first_difference(got.out, want.out);
  if (got.errors != want.errors)
    return "standard error: " + test_support::first_difference(got.errors, want.errors);
  if (got.files != want.files)
    return "files: " + test_support::first_difference(got.files, want.files);
  return {};
}

std::string describe(const pass_threads& how) {
  return std::to_string(how.threads) + " threads, batches of " + std::to_string(how.batch_lines);
}

// A route file of `lines` lines drawn among few call signs, of every kind the pass meets,
// and a last line without its line end.
std::string generated_route(unsigned seed, int lines) {
  return test_support::generated_route_file(test_support::route_mix::few_call_signs, seed, lines) +
         "X Q9ZZZ = Q9ZZZ.QL.QM";
}

// The route files the fuzzers start from, as route files: the whole run's inputs without
// their two bytes of choices, the line reader's without its three, the judge's lines alone
// and all together.
std::vector<std::pair<std::string, std::string>> corpus_route_files() {
  std::vector<std::pair<std::string, std::string>> files;
  const std::string corpus = std::string(VASKEL_SOURCE_DIR) + "/fuzz/corpus/";
  std::string judged_lines;
  for (const auto& [target, skip] : std::vector<std::pair<std::string, size_t>>{
           {"whole_run", 2}, {"read_line", 3}, {"classify_line", 0}}) {
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(corpus + target))
      paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
      const std::string bytes = test_support::read_file(path.string());
      files.emplace_back(target + "/" + path.filename().string(),
                         bytes.size() > skip ? bytes.substr(skip) : std::string());
      if (target == "classify_line") judged_lines += bytes + "\n";
    }
  }
  files.emplace_back("classify_line, all lines", judged_lines);
  files.emplace_back("generated", generated_route(25, 9000));
  return files;
}

const std::vector<std::vector<std::string>> kRunKinds = {{}, {"-q"}, {"/S"}, {"-n"}};

std::string joined_args(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& a : args) text += " " + a;
  return text.empty() ? " (no option)" : text;
}

TEST(PassThreads, SameBytesOnEveryFuzzInput) {
  const station s;
  const test_support::env_guard drive_c("VASKEL_DRIVE_C", s.root().c_str());
  const std::vector<pass_threads> ways = every_way();
  for (const auto& [name, route] : corpus_route_files()) {
    for (const std::vector<std::string>& args : kRunKinds) {
      const left_behind alone = run_on(s, route, args, kAlone);
      for (const pass_threads& how : ways) {
        const left_behind shared = run_on(s, route, args, how);
        ASSERT_EQ(shared, alone) << parting(shared, alone) << "\n"
                                 << name << "," << joined_args(args) << ", " << describe(how);
      }
    }
  }
}

// Walks every disk operation of a run of the pass alone, failing it or raising an
// interruption just before it, and compares the runs on threads.
void walk(const std::string& route, const std::vector<std::string>& args, bool interrupt) {
  const station s;
  const test_support::env_guard drive_c("VASKEL_DRIVE_C", s.root().c_str());
  const std::vector<pass_threads> ways = walk_ways();
  const int64_t operations = run_on(s, route, args, kAlone).operations;
  ASSERT_GT(operations, 10);
  for (int64_t n = 0; n < operations; ++n) {
    const disk_event event = interrupt ? disk_event{-1, n} : disk_event{n, -1};
    const left_behind alone = run_on(s, route, args, kAlone, event);
    for (const pass_threads& how : ways) {
      const left_behind shared = run_on(s, route, args, how, event);
      ASSERT_EQ(shared, alone) << parting(shared, alone) << "\n"
                               << (interrupt ? "interrupted before" : "failing") << " operation "
                               << n << "," << joined_args(args) << ", " << describe(how);
    }
  }
}

// Long enough for several reads of the route file and several looks for an interruption.
const std::string kWalkedRoute = generated_route(52, 13000);

TEST(PassThreads, SameBytesWhicheverDiskOperationFails) {
  walk(kWalkedRoute, {}, false);
  walk(kWalkedRoute, {"-q", "/S"}, false);
  walk(kWalkedRoute, {"-n"}, false);
}

TEST(PassThreads, SameBytesWhicheverDiskOperationAnInterruptionComesBefore) {
  walk(kWalkedRoute, {}, true);
  walk(kWalkedRoute, {"-q"}, true);
  walk(kWalkedRoute, {"-n"}, true);
}

// The pass itself, reading in small pieces: with an interruption raised before every read in
// turn, or a read failing, on threads it stops on the same line as alone, with the same
// state on the console and the same reads made.
struct pass_seen {
  std::optional<route::pass_counters> counters;
  base::failure failure;
  std::vector<std::pair<uint64_t, std::string>> records;
  std::string console;
  int64_t operations = 0;
};

pass_seen run_pass(const std::string& path, bool quiet, const disk_event& event,
                   const pass_threads& how, size_t read_size = 512) {
  pass_seen seen;
  platform::disk d;
  d.fail_at = event.fail_at;
  d.signal_at = event.signal_at;
  d.signal_number = SIGTERM;
  {
    console::screen out(&seen.console);
    if (quiet) console::be_quiet(out);
    const platform::interruption_guard guard;
    base::outcome<dostext::text_stream> route = dostext::open_stream(d, path, read_size);
    EXPECT_TRUE(route.ok());
    if (!route.ok()) return seen;
    route::kept_records kept;
    base::outcome<route::pass_counters> result =
        route::route_pass(route.value(), path, kept, out, how);
    if (result.ok()) {
      seen.counters = result.value();
    } else {
      seen.failure = result.error();
    }
    route::for_each_record(kept, [&](const route::route_record& r) {
      seen.records.emplace_back(r.line_number, r.text_view());
      return true;
    });
    console::flush_console(out);
  }
  seen.operations = d.operations;
  return seen;
}

void expect_same(const pass_seen& got, const pass_seen& want) {
  EXPECT_EQ(got.counters, want.counters);
  EXPECT_EQ(got.failure.message, want.failure.message);
  EXPECT_EQ(got.failure.error_number, want.failure.error_number);
  EXPECT_EQ(got.failure.signal, want.failure.signal);
  // A pass that stopped early leaves records nobody takes; the threads may have stored lines
  // the pass alone had not reached.
  if (want.counters) {
    EXPECT_EQ(got.records, want.records);
  }
  EXPECT_EQ(got.console, want.console) << test_support::first_difference(got.console, want.console);
  EXPECT_EQ(got.operations, want.operations);
}

TEST(PassThreads, SameLineWhicheverReadAnInterruptionComesBefore) {
  const test_support::scratch_dir dir;
  const std::string path = dir / "HROUTE.SYS";
  test_support::write_file(path, generated_route(7, 9000));
  const int64_t reads = run_pass(path, true, {}, kAlone).operations;
  ASSERT_GT(reads, 400);
  const std::vector<pass_threads> ways = walk_ways();
  for (int64_t n = 1; n <= reads; ++n) {  // operation 0 opens the file
    for (const bool fail : {false, true}) {
      if (fail && n % 16 != 0) continue;  // a read failing ends the pass the same way anywhere
      const disk_event event = fail ? disk_event{n, -1} : disk_event{-1, n};
      for (const bool quiet : {true, false}) {
        if (!quiet && n % 4 != 0) continue;
        SCOPED_TRACE((fail ? "read failing: " : "interrupted before: ") + std::to_string(n) +
                     (quiet ? ", quiet" : ", every state"));
        const pass_seen alone = run_pass(path, quiet, event, kAlone);
        for (const pass_threads& how : ways) {
          SCOPED_TRACE(describe(how));
          expect_same(run_pass(path, quiet, event, how), alone);
          if (HasFailure()) return;
        }
      }
    }
  }
}

// Where each line the pass counts (each piece of a line) begins in the route file, for a file
// of CR LF and LF line ends and no Ctrl-Z: a CR is dropped, and a piece ends at its LF or
// after 79 bytes.
std::vector<size_t> piece_starts(const std::string& text) {
  std::vector<size_t> starts;
  bool in_piece = false;
  size_t stored = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    if (!in_piece) starts.push_back(at);
    in_piece = true;
    if (text[at] == '\r') continue;
    ++stored;
    if (text[at] == '\n' || stored == route::kRouteLineCapacity - 1) {
      stored = 0;
      in_piece = false;
    }
  }
  return starts;
}

// Which line the pass takes the interruption's state for is decided by the read that a line
// close to the line 15 after a line it looks at needs: with a first read that ends just
// before each of those lines in turn, and an interruption raised just before the second, the
// interruption is seen on the same line, on threads as alone.
TEST(PassThreads, SameLineWhicheverLineTheSecondReadBeginsIn) {
  const test_support::scratch_dir dir;
  const std::string path = dir / "HROUTE.SYS";
  const std::string text = generated_route(11, 8300);
  test_support::write_file(path, text);
  const std::vector<size_t> starts = piece_starts(text);
  ASSERT_GT(starts.size(), 8192u + 20);
  // The count of pieces is the pass's own.
  EXPECT_EQ(static_cast<int64_t>(starts.size()),
            run_pass(path, true, {}, kAlone).counters.value_or(route::pass_counters{}).total);
  for (const size_t looked : {size_t{4096}, size_t{8192}}) {
    for (size_t line = looked + 12; line <= looked + 18; ++line) {
      // Operation 0 opens the file, 1 reads up to the line, 2 reads on from its first byte.
      const size_t read_size = starts[line - 1];
      SCOPED_TRACE("looked at " + std::to_string(looked) + ", the second read from line " +
                   std::to_string(line));
      const disk_event event{-1, 2};
      const pass_seen alone = run_pass(path, true, event, kAlone, read_size);
      for (const pass_threads& how : walk_ways()) {
        SCOPED_TRACE(describe(how));
        expect_same(run_pass(path, true, event, how, read_size), alone);
        if (HasFailure()) return;
      }
    }
  }
}

}  // namespace
}  // namespace e2e
