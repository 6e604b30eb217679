// Two runs on one station at once, the second started at many offsets into the first: one
// finds the lock and changes nothing, or they do not overlap. Timed against a complete run,
// so it runs natively, never under a checker.
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "e2e/promise.h"

namespace e2e {
namespace {

TEST(LiveStation, TwoRunsAtOnceAtManyOffsets) {
  const station s;
  const route_promise p = promise_for(s, shuffled_route_file(21, 120000), true);
  const std::string busy = "\nStazione occupata: un altro vaskel lavora in C:\\FBB\\\a\n";
  int overlapped = 0;
  int pairs = 0;
  long full_us = 0;
  const int kOffsets = 16;
  // The offsets span one complete run as last timed. On a loaded machine a run may take far
  // less than it did when timed, so that too few pairs meet: a fresh timing gives another
  // round of offsets, a few rounds at most.
  for (int round = 0; round < 3 && overlapped < kOffsets / 2; ++round) {
    full_us = timed_complete_run_us(s, p);
    ASSERT_GT(full_us, 0);
    for (int i = 0; i < kOffsets; ++i, ++pairs) {
      const long offset = full_us * i / (kOffsets - 2);  // the last two start after the first ends
      SCOPED_TRACE("second run " + std::to_string(offset) + " us after the first");
      reset_station(p);
      run_options first;
      first.args = {"/S"};
      first.kill_after_us = kBoundUs;
      run_options second = first;
      second.start_after_us = offset;
      second.argv0 = s.path("vaskel-second");  // a name of its own, should a checker link it
      run_result a, b;
      std::thread later([&] { b = s.run(second); });
      a = s.run(first);
      later.join();
      // One run found the lock and changed nothing; or they did not overlap at all.
      const bool a_busy = a.out == busy;
      const bool b_busy = b.out == busy;
      EXPECT_FALSE(a_busy && b_busy);
      for (const run_result* r : {&a, &b}) {
        if (r->out == busy) {
          EXPECT_EQ(r->status, 1);
          EXPECT_EQ(r->errors, "vaskel: " + s.fbb_dir() +
                                   ": un altro vaskel tiene bloccata questa directory\n");
        } else {
          EXPECT_EQ(r->status, 0) << r->out.substr(r->out.size() > 200 ? r->out.size() - 200 : 0);
          EXPECT_EQ(r->errors, "");
        }
      }
      // The run that worked on the route file as it was shows a complete run's console.
      EXPECT_EQ(a_busy ? b.out : a.out, p.complete_out);
      const std::string route = s.read("HROUTE.SYS");
      const std::string backup = s.read("HROUTE.OLD");
      EXPECT_EQ(route, p.sorted);
      if (a_busy || b_busy) {
        ++overlapped;
        // The route file as it was is kept whole.
        EXPECT_EQ(backup, p.before);
      } else {
        // One after the other: the second kept the first's result.
        EXPECT_EQ(backup, p.sorted);
      }
      EXPECT_TRUE(run_files(p.run_dir).empty());
    }
  }
  EXPECT_GE(overlapped, kOffsets / 2);
  std::printf("[ two runs ] %d of %d pairs overlapped, in a %ld us run\n", overlapped, pairs,
              full_us);
}

}  // namespace
}  // namespace e2e
