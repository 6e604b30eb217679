// The sort's run files are the run's own: made readable and writable by their owner only,
// whatever the umask, so that a route file kept from other users is never readable in a
// sorted copy; the sorted result still takes the route file's owner and mode when it is
// placed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "e2e/promise.h"
#include "platform/disk.h"

namespace e2e {
namespace {

// The run files a run of this size makes: three runs, two merges, the last the sorted result.
constexpr int kRunFiles = 5;
char g_run_file[kRunFiles][4096];
// For each run file: how often it was seen, and its mode bits when first and last seen.
int g_seen[kRunFiles];
mode_t g_first[kRunFiles];
mode_t g_last[kRunFiles];

// Raised by the disk seam just before a chosen operation: notes every run file there.
extern "C" void note_run_files(int) {
  for (int i = 0; i < kRunFiles; ++i) {
    struct stat st;
    if (::lstat(g_run_file[i], &st) != 0) continue;
    if (g_seen[i]++ == 0) g_first[i] = st.st_mode & 07777;
    g_last[i] = st.st_mode & 07777;
  }
}

// SIGUSR1 handled by `note_run_files` for the guard's lifetime, and the umask set, both as
// they were afterwards.
class watching {
 public:
  explicit watching(mode_t mask) : mask_(::umask(mask)) {
    struct sigaction action {};
    action.sa_handler = note_run_files;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGUSR1, &action, &before_);
  }
  ~watching() {
    ::sigaction(SIGUSR1, &before_, nullptr);
    ::umask(mask_);
  }
  watching(const watching&) = delete;
  watching& operator=(const watching&) = delete;

 private:
  mode_t mask_;
  struct sigaction before_ {};
};

TEST(RunFileMode, RunFilesAreTheRunsOwnTheSortedFileTakesTheRouteFilesModeAndOwner) {
  const station s;
  const test_support::env_guard drive_c("VASKEL_DRIVE_C", s.root().c_str());
  std::string route;
  for (long i = 0; i < 2500; ++i) route += dos(numbered_record((i * 7919) % 2500));
  for (int i = 0; i < kRunFiles; ++i)
    std::snprintf(g_run_file[i], sizeof g_run_file[i], "%s/%%tmp%d", s.fbb_dir().c_str(), i);
  const watching seam(022);

  struct mode_case {
    mode_t mode;
    uid_t owner;  // as root another user's; otherwise the test's own
  };
  const uid_t other = ::geteuid() == 0 ? 65534 : ::geteuid();
  for (const mode_case c : {mode_case{0600, other}, mode_case{0644, ::geteuid()}}) {
    char what[64];
    std::snprintf(what, sizeof what, "route file %04o of user %u", static_cast<unsigned>(c.mode),
                  static_cast<unsigned>(c.owner));
    SCOPED_TRACE(what);
    const auto reset = [&] {
      s.clear_but_init_srv();
      s.write("HROUTE.SYS", route);
      ASSERT_EQ(::chmod(s.path("HROUTE.SYS").c_str(), c.mode), 0);
      ASSERT_EQ(::chown(s.path("HROUTE.SYS").c_str(), c.owner, static_cast<gid_t>(-1)), 0);
    };
    reset();
    platform::disk counted;
    ASSERT_EQ(run_in_process(s.fbb_dir(), true, counted).status, 0);
    const int64_t operations = counted.operations;
    std::fill(std::begin(g_seen), std::end(g_seen), 0);
    // Stopped before each operation of a complete sorted run in turn, the run shows which run
    // files stand at that moment and with which mode.
    for (int64_t k = 0; k < operations; ++k) {
      reset();
      platform::disk d;
      d.signal_at = k;
      d.signal_number = SIGUSR1;
      const run_result r = run_in_process(s.fbb_dir(), true, d);
      ASSERT_EQ(r.status, 0) << "stopped before operation " << k << ": " << r.errors;
      struct stat st;
      ASSERT_EQ(::stat(s.path("HROUTE.SYS").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, c.mode) << "stopped before operation " << k;
      EXPECT_EQ(st.st_uid, c.owner) << "stopped before operation " << k;
    }
    // Every run file is made 0600 and stays so; the sorted result takes the route file's
    // mode only once it is complete, just before it is placed.
    for (int i = 0; i < kRunFiles; ++i) {
      SCOPED_TRACE(g_run_file[i]);
      ASSERT_GT(g_seen[i], 0) << "never seen";
      EXPECT_EQ(g_first[i], 0600);
      EXPECT_EQ(g_last[i], i == kRunFiles - 1 ? c.mode : 0600);
    }
  }
}

}  // namespace
}  // namespace e2e
