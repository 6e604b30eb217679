#include "linesort/line_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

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

}  // namespace
}  // namespace linesort
