// The station software appending to the route file while a large run reads it, from another
// thread at many moments: no appended line is ever lost. Its moments are those of a native
// run, so it never runs under a checker.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "e2e/promise.h"

namespace e2e {
namespace {

TEST(LiveStation, AnAppendingWriterLosesNoLine) {
  const station s;
  const std::string input = shuffled_route_file(61, 120000);
  int changed = 0, complete = 0;
  for (const bool sort : {false, true}) {
    for (int trial = 0; trial < 6; ++trial) {
      SCOPED_TRACE(std::string(sort ? "/S" : "no switch") + ", trial " + std::to_string(trial));
      s.clear_but_init_srv();
      s.write("HROUTE.SYS", input);
      // The writer opens the route file by its name for every line, as station software does,
      // and appends a new call sign every little while, starting at a different moment.
      std::atomic<bool> stop = false;
      std::vector<std::string> appended;
      std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * trial));
        for (int n = 0; n < 400 && !stop; ++n) {
          // Call signs of their own: Q, a digit, then three letters no record of the file has.
          const std::string call =
              "Q" + std::to_string(n % 10) + call_sign((900000 + n) % 175760).substr(2);
          const std::string line = "X " + call + " = " + call + ".QZ.QZ\r\n";
          const int fd = ::open(s.path("HROUTE.SYS").c_str(), O_WRONLY | O_APPEND);
          if (fd < 0) continue;
          if (::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()))
            appended.push_back(call);
          ::close(fd);
          std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
      });
      run_options options;
      if (sort) options.args = {"/S"};
      options.kill_after_us = kBoundUs;
      const run_result r = s.run(options);
      stop = true;
      writer.join();
      const std::string route = s.read("HROUTE.SYS");
      if (r.status == 0) {
        ++complete;
      } else {
        ++changed;
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(
            r.out.ends_with("\nC:\\FBB\\HROUTE.SYS e' cambiato durante l'esecuzione: lo "
                            "lascio com'e'\a\n"))
            << r.out.substr(r.out.size() > 200 ? r.out.size() - 200 : 0);
        EXPECT_EQ(r.errors, "vaskel: " + s.path("HROUTE.SYS") +
                                ": il programma della stazione ci ha scritto durante "
                                "l'esecuzione; ripeti vaskel a BBS ferma\n");
      }
      // Every line appended is in the route file, read or still there as appended.
      int lost = 0;
      for (const std::string& call : appended)
        if (route.find("X " + call + " = ") == std::string::npos) ++lost;
      EXPECT_EQ(lost, 0) << "of " << appended.size() << " appended lines";
      EXPECT_TRUE(run_files(s.fbb_dir()).empty());
    }
  }
  std::printf("[ appended ] %d runs stopped as the route file changed, %d ended complete\n",
              changed, complete);
  EXPECT_GT(changed, 0);
}

}  // namespace
}  // namespace e2e
