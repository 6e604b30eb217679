// Faults from outside the process, on the built program: a file-size limit at many sizes, an
// address-space limit that makes memory run out, SIGKILL at random moments of a large run, and
// SIGINT, SIGTERM and SIGHUP at many moments of one. They limit the program's resources or
// time its runs, so they run natively, never under a checker.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>

#include "console/texts.h"
#include "e2e/promise.h"

namespace e2e {
namespace {

TEST(OutsideFaults, FileSizeLimitAtManySizes) {
  // A large route file fails in the record writer and in the runs; a small one fails in its
  // runs, its merges and its report.
  // With the route file on a second file system the sorted result is copied there; the
  // limit then stops the last merge, whose output is as large as the copy, before the copy.
  struct sweep {
    std::string route;
    bool route_elsewhere = false;
    std::vector<long> limits;
  };
  std::vector<sweep> sweeps(3);
  sweeps[0].route = shuffled_route_file(11, 3000);
  sweeps[1].route = dos("X Q1AAA = Q1AAA.QA.QB\nX Q2BBB = Q2BBB.QA.QB\n# nota\n");
  sweeps[2].route = shuffled_route_file(14, 3000);
  sweeps[2].route_elsewhere = true;
  int runs = 0, not_placed = 0;
  for (sweep& w : sweeps) {
    const station s;
    const test_support::other_file_system_dir other(s.root());
    if (w.route_elsewhere && other.path().empty()) continue;
    run_options base;
    route_promise p = promise_for(s, w.route, true, w.route_elsewhere ? other.path() : "", &base);
    const long largest = static_cast<long>(std::max(p.cleaned.size(), p.complete_report.size()));
    for (long limit = 0; limit <= largest + 1; limit += std::max(1L, largest / 60))
      w.limits.push_back(limit);
    for (const long edge : {largest - 1, largest, largest + 1, 4096L, 4095L, 65536L, 65537L})
      if (edge >= 0) w.limits.push_back(edge);
    for (const long limit : w.limits) {
      reset_station(p);
      run_options options = base;
      options.args = {"/S"};
      options.file_size_limit = limit;
      const run_result r = s.run(options);
      ++runs;
      run_ending how;
      std::vector<std::string> broken = broken_promises(p, r, &how);
      if (how == run_ending::result_not_placed) ++not_placed;
      // The limit was a plain write failure; an ordinary run after it keeps every record.
      for (const std::string& b : broken_by_next_run(p, s.run(base))) broken.push_back(b);
      EXPECT_TRUE(broken.empty()) << "file size limit " << limit << ":" << listed(broken);
      if (limit > largest) {
        EXPECT_EQ(r.status, 0) << "file size limit " << limit;
      }
    }
  }
  std::printf(
      "[ limits   ] %d runs under a file-size limit, %d with the sorted result not placed\n", runs,
      not_placed);
}

TEST(OutsideFaults, MemoryRunningOutAtManyLimits) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer reserves more address space";
  // A store of some tens of megabytes runs out while it grows; a small one, whose growth
  // needs less than the sort's line table, runs out in the sort as well.
  struct sweep {
    int records;
    long step;
  };
  int started = 0, out_of_memory = 0;
  std::string phases;
  for (const sweep w : {sweep{150000, 1 << 20}, sweep{8000, 64 << 10}}) {
    const station s;
    route_promise p = promise_for(s, shuffled_route_file(12, w.records), true);
    p.memory_may_run_out = true;
    int complete = 0;
    bool running = false;
    for (long limit = 4 << 20; limit <= (256L << 20) && complete < 3; limit += w.step) {
      reset_station(p);
      run_options options;
      options.args = {"/S"};
      options.address_space_limit = limit;
      const run_result r = s.run(options);
      if (!running && r.out.empty() && r.status == 127) {
        // Too little for the loader to map the program's libraries: it never ran.
        EXPECT_EQ(s.read("HROUTE.SYS"), p.before);
        continue;
      }
      running = true;
      ++started;
      const std::vector<std::string> broken = broken_promises(p, r);
      EXPECT_TRUE(broken.empty()) << "address space of " << limit << " bytes:" << listed(broken);
      if (r.status == 0) ++complete;
      if (r.out.find("\nErrore allocazione memoria.\n") != std::string::npos) {
        ++out_of_memory;
        const bool sorting =
            r.out.find("\nOrdinamento record", r.out.find("\nRinomino")) != std::string::npos;
        phases += sorting ? 'S' : 'P';
      }
    }
    EXPECT_EQ(complete, 3);
  }
  // Memory ran out in the route pass and in the sort.
  EXPECT_NE(phases.find('P'), std::string::npos) << phases;
  EXPECT_NE(phases.find('S'), std::string::npos) << phases;
  std::printf("[ memory   ] %d runs under an address-space limit, %d ran out of memory (%s)\n",
              started, out_of_memory, phases.c_str());
}

TEST(OutsideFaults, KilledAtRandomMomentsOfALargeRun) {
  const station s;
  const route_promise p = promise_for(s, shuffled_route_file(13, 120000), true);
  const long full_us = timed_complete_run_us(s, p);
  ASSERT_GT(full_us, 0);
  std::mt19937 random(2024);
  std::uniform_int_distribution<long> moment(0, full_us);
  int killed = 0;
  for (int kill = 0; kill < 16; ++kill) {
    reset_station(p);
    run_options options;
    options.args = {"/S"};
    options.kill_after_us = moment(random);
    const run_result r = s.run(options);
    if (r.status == 0) {
      EXPECT_TRUE(broken_promises(p, r).empty());
      continue;
    }
    EXPECT_EQ(r.status, 128 + SIGKILL);
    ++killed;
    std::vector<std::string> broken = broken_after_kill(p, r);
    // Whatever the kill left (a new file beside the route file, run files), the next ordinary
    // run keeps every record.
    for (const std::string& b : broken_by_next_run(p, s.run())) broken.push_back(b);
    EXPECT_TRUE(broken.empty()) << "killed after " << options.kill_after_us
                                << " us:" << listed(broken);
  }
  std::printf("[ kill     ] %d of 16 runs killed, at random moments of a %ld us run\n", killed,
              full_us);
}

TEST(LiveStation, SignalsFromOutsideEndTheProcessByTheSignal) {
  const station s;
  const route_promise p = promise_for(s, shuffled_route_file(51, 120000), true);
  const long full_us = timed_complete_run_us(s, p);
  ASSERT_GT(full_us, 0);
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  int interrupted = 0;
  for (int i = 0; i < 12; ++i) {
    const int sig = signals[i % 3];
    reset_station(p);
    run_options options;
    options.args = {"/S"};
    options.kill_signal = sig;
    options.kill_after_us = full_us * i / 10;
    const run_result r = s.run(options);
    SCOPED_TRACE(std::string(strsignal(sig)) + " after " + std::to_string(options.kill_after_us) +
                 " us");
    if (r.status == 0 || r.out == p.complete_out) {
      // Ended before the signal came, or it came as the process was ending.
      EXPECT_EQ(r.out, p.complete_out);
      continue;
    }
    ++interrupted;
    EXPECT_EQ(r.status, 128 + sig);
    EXPECT_TRUE(r.out.empty() || r.out.ends_with(console::texts::interrupted))
        << r.out.substr(r.out.size() > 100 ? r.out.size() - 100 : 0);
    const std::string route = s.read("HROUTE.SYS");
    EXPECT_TRUE(route == p.before || route == p.cleaned || route == p.sorted);
    if (route != p.before) {
      EXPECT_EQ(s.read("HROUTE.OLD"), p.before);
    }
    EXPECT_TRUE(run_files(p.run_dir).empty());
  }
  EXPECT_GT(interrupted, 0);
  // A signal ignored when the program starts, as under nohup, stays ignored.
  reset_station(p);
  run_options options;
  options.args = {"/S"};
  options.ignored_signals = {SIGHUP};
  options.kill_signal = SIGHUP;
  options.kill_after_us = full_us / 2;
  const run_result r = s.run(options);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, p.complete_out);
}

}  // namespace
}  // namespace e2e
