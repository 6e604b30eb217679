#include "linesort/line_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/kept_files.h"
#include "test_support.h"

namespace linesort {
namespace {

TEST(RunFile, ARunFileThatCannotBeToldForItsOwnFails) {
  // The look at which file a new run file is comes last in its making; when it fails, the
  // making fails with the run file's name and the system's answer. Under the counter's name,
  // in the directory the run holds locked, the file goes by its name; under a random name,
  // where no lock is held, it stays as any leftover of an unlocked run would.
  struct made_case {
    const char* what;
    bool random_name;
    bool stays;
  };
  const made_case cases[] = {
      {"the counter's name", false, false},
      {"a random name", true, true},
  };
  for (const made_case& c : cases) {
    SCOPED_TRACE(c.what);
    const test_support::scratch_dir work;
    const test_support::cwd_guard in(work.path());
    platform::disk counted;
    int64_t counter = 0;
    run_file made;
    ASSERT_TRUE(make_run_file(counted, counter, c.random_name, made).ok());
    ASSERT_EQ(test_support::list_dir(work.path()), made.name);
    std::filesystem::remove(work / made.name);

    platform::disk d;
    d.fail_at = counted.operations - 1;
    counter = 0;
    run_file failed;
    base::outcome<line_file> r = make_run_file(d, counter, c.random_name, failed);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().host_path, failed.name);
    EXPECT_EQ(r.error().error_number, EIO);
    EXPECT_EQ(test_support::list_dir(work.path()), c.stays ? failed.name : "");
  }
}

TEST(RunFile, ATakenRunNameIsDeletedUnlessItStandsForAKeptFile) {
  // A leftover at the counter's name goes and the run file takes it; a name that stands for a
  // file the run keeps (a hard link of the route file) stays, and the run file is not made.
  for (const bool kept : {false, true}) {
    SCOPED_TRACE(kept);
    const test_support::scratch_dir work;
    const test_support::cwd_guard in(work.path());
    test_support::write_file(work / "HROUTE.SYS", "route\n");
    std::filesystem::create_hard_link(work / "HROUTE.SYS", work / "%tmp0");
    platform::disk d;
    platform::kept_files keeping;
    if (kept) {
      const platform::file_handle route = platform::open_for_reading(d, work / "HROUTE.SYS");
      platform::file_id id;
      ASSERT_TRUE(platform::identify(d, route, id));
      keeping.keep(id);
    }
    int64_t counter = 0;
    run_file made;
    base::outcome<line_file> r = make_run_file(d, counter, false, made);
    EXPECT_EQ(made.name, "%tmp0");
    EXPECT_EQ(r.ok(), !kept);
    if (kept) {
      EXPECT_EQ(r.error().error_number, EEXIST);
    }
    EXPECT_EQ(test_support::read_file(work / "HROUTE.SYS"), "route\n");
    EXPECT_EQ(std::filesystem::hard_link_count(work / "HROUTE.SYS"), kept ? 2u : 1u);
  }
}

}  // namespace
}  // namespace linesort
