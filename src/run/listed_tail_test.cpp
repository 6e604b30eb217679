#include "run/dry_run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "test_support.h"

namespace run {
namespace {

struct tail_result {
  bool ok = false;
  base::failure failure;
  std::string console;
};

// Reads `bytes` as a route file to the end of its data, then lists what follows, through `d`
// from operation `fail_from_now` on (none when negative) failing with EIO.
tail_result list_tail(const std::string& bytes, int64_t ctrl_z_line, int64_t fail_from_now = -1) {
  const test_support::scratch_dir dir;
  test_support::write_file(dir / "HROUTE.SYS", bytes);
  platform::disk d;
  tail_result result;
  base::outcome<dostext::text_stream> opened = dostext::open_stream(d, dir / "HROUTE.SYS");
  EXPECT_TRUE(opened.ok());
  if (!opened.ok()) return result;
  dostext::line_buffer line(80);
  while (dostext::read_line(opened.value(), line)) {
  }
  if (fail_from_now >= 0) d.fail_at = d.operations + fail_from_now;
  {
    console::screen out(&result.console);
    base::status listed = list_after_end(opened.value(), ctrl_z_line, "C:\\FBB\\HROUTE.SYS", out);
    result.ok = listed.ok();
    if (!listed.ok()) result.failure = listed.error();
  }
  return result;
}

TEST(ListedTail, ListsTheLinesFromTheCtrlZOn) {
  const tail_result r = list_tail(std::string("A\r\nB\x1A") + "b\r\n\r\nc\x1A\r\n", 2);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.console, "2\tdopo Ctrl-Z\t\\x1ab\n3\tdopo Ctrl-Z\t\n4\tdopo Ctrl-Z\tc\\x1a\n");
  EXPECT_EQ(list_tail("A\r\nB\r\n", 3).console, "") << "no Ctrl-Z";
  EXPECT_EQ(list_tail(std::string("A\r\n\x1A\r\n\x1A"), 2).console, "") << "the usual ending";
}

TEST(ListedTail, AReadFailureEndsItWithTheRouteFilesMessage) {
  // The first read looks for anything but the usual ending, the second lists.
  for (const int64_t fail_at : {0, 1}) {
    SCOPED_TRACE(fail_at);
    const tail_result r = list_tail(std::string("A\x1A") + "B\r\n", 1, fail_at);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failure.message, "\nNon riesco a leggere C:\\FBB\\HROUTE.SYS");
    EXPECT_TRUE(r.failure.host_path.ends_with("/HROUTE.SYS")) << r.failure.host_path;
    EXPECT_EQ(r.failure.error_number, EIO);
    EXPECT_EQ(r.console, "");
  }
}

}  // namespace
}  // namespace run
