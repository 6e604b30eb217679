#include "platform/kept_files.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "platform/temp_beside.h"
#include "test_support.h"

namespace platform {
namespace {

// A leftover's name that stands for a kept file (a hard link of it, a link's target) is left
// alone by every clearing; other leftovers go, links as links.
TEST(KeptFiles, NoClearingDeletesAKeptFile) {
  const test_support::scratch_dir dir;
  const std::string route = dir / "route";
  test_support::write_file(route, "A\n");
  ASSERT_EQ(::link(route.c_str(), (dir / "VASKEL.RES.%abc123").c_str()), 0);
  ASSERT_EQ(::link(route.c_str(), (dir / "HROUTE.OLD.%new").c_str()), 0);
  test_support::write_file(dir / "VASKEL.RES.%xyz789", "B\n");
  std::filesystem::create_symlink(route, dir / "VASKEL.RES.%999");
  disk d;
  {
    kept_files kept;
    kept.keep(d, route);
    kept.keep(d, dir / "missing");  // nothing to keep
    EXPECT_EQ(remove_leftover(d, dir / "HROUTE.OLD.%new").error, EEXIST);
    remove_dead_temps(d, dir / "VASKEL.RES");
    EXPECT_EQ(test_support::list_dir(dir.path()), "HROUTE.OLD.%new VASKEL.RES.%abc123 route");
  }
  // With the guard gone nothing is kept.
  EXPECT_EQ(remove_leftover(d, dir / "HROUTE.OLD.%new").error, 0);
  EXPECT_EQ(test_support::read_file(route), "A\n");
}

}  // namespace
}  // namespace platform
