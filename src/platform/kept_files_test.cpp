#include "platform/kept_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/temp_beside.h"
#include "test_support.h"

namespace platform {
namespace {

file_id id_of(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return {st.st_dev, st.st_ino};
}

// A leftover's name that stands for a kept file (a hard link of it, a link's target) is left
// alone by every clearing; other leftovers go, links as links.
TEST(KeptFiles, NoClearingDeletesAKeptFile) {
  const test_support::scratch_dir dir;
  const std::string route = dir / "route";
  const std::string copy = dir / "copy";
  test_support::write_file(route, "A\n");
  test_support::write_file(copy, "C\n");
  ASSERT_EQ(::link(route.c_str(), (dir / "VASKEL.RES.%abc123").c_str()), 0);
  ASSERT_EQ(::link(route.c_str(), (dir / "HROUTE.OLD.%new").c_str()), 0);
  ASSERT_EQ(::link(copy.c_str(), (dir / "HROUTE.SYS.%new").c_str()), 0);
  test_support::write_file(dir / "VASKEL.RES.%xyz789", "B\n");
  std::filesystem::create_symlink(route, dir / "VASKEL.RES.%999");
  disk d;
  {
    kept_files kept;
    kept.keep(id_of(route));
    kept.keep(id_of(copy));
    EXPECT_EQ(remove_leftover(d, dir / "HROUTE.OLD.%new").error, EEXIST);
    EXPECT_EQ(remove_leftover(d, dir / "HROUTE.SYS.%new").error, EEXIST);
    remove_dead_temps(d, dir / "VASKEL.RES");
    EXPECT_EQ(test_support::list_dir(dir.path()),
              "HROUTE.OLD.%new HROUTE.SYS.%new VASKEL.RES.%abc123 copy route");
  }
  // With the guard gone nothing is kept.
  EXPECT_EQ(remove_leftover(d, dir / "HROUTE.OLD.%new").error, 0);
  EXPECT_EQ(test_support::read_file(route), "A\n");
}

// The deletions the entry below saw.
int g_unlinks = 0;
int counted_unlinkat(int dir, const char* name, int flags) {
  ++g_unlinks;
  return ::unlinkat(dir, name, flags);
}

// A look at a leftover's name that fails cannot tell whether the name stands for a kept file:
// the name stays, with the system's answer. Nothing at the name is nothing to delete.
TEST(KeptFiles, AFailedLookAtALeftoverDeletesNothing) {
  struct look_case {
    const char* what;
    void (*arrange)(disk&);
    bool planted;  // a leftover, kept by no guard, is at the name
    int error;
  };
  const look_case cases[] = {
      {"the look is refused", [](disk& d) { d.sys.fstatat = refused_fstatat<EACCES>; }, true,
       EACCES},
      {"the look fails", [](disk& d) { d.sys.fstatat = refused_fstatat<EIO>; }, true, EIO},
      {"the disk fails the look",
       [](disk& d) {
         d.fail_at = d.operations;
         d.fail_error = EIO;
       },
       true, EIO},
      {"nothing at the name", [](disk&) {}, false, ENOENT},
  };
  for (const look_case& c : cases) {
    SCOPED_TRACE(c.what);
    const test_support::scratch_dir dir;
    if (c.planted) test_support::write_file(dir / "HROUTE.SYS.%new", "L\n");
    disk d;
    d.sys.unlinkat = counted_unlinkat;
    c.arrange(d);
    g_unlinks = 0;
    const kept_files kept;
    EXPECT_EQ(remove_leftover(d, dir / "HROUTE.SYS.%new").error, c.error) << std::strerror(c.error);
    EXPECT_EQ(g_unlinks, 0);
    EXPECT_EQ(test_support::list_dir(dir.path()), c.planted ? "HROUTE.SYS.%new" : "");
  }
}

}  // namespace
}  // namespace platform
