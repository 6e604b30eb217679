#include "platform/place_identity.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "test_support.h"

namespace platform {
namespace {

// Nothing at a name (missing, under a file, links that loop) is told from a look that
// failed, which names where it stopped.
TEST(PlaceIdentity, NothingThereIsToldFromALookThatFailed) {
  const test_support::scratch_dir dir;
  test_support::write_file(dir / "file", "A\n");
  std::filesystem::create_symlink("file", dir / "link");
  std::filesystem::create_symlink("loop", dir / "loop");
  struct look_case {
    std::string name;
    bool found;
  };
  const look_case cases[] = {
      {"file", true},       {"link", true},    {"missing", false},
      {"missing/x", false}, {"file/x", false}, {"loop", false},
  };
  disk d;
  for (const look_case& c : cases) {
    SCOPED_TRACE(c.name);
    const place_look look = identify_path(d, dir / c.name);
    EXPECT_EQ(look.found, c.found);
    EXPECT_EQ(look.error, 0);
  }
  EXPECT_TRUE(same_place(d, dir / "file", dir / "link").same);
  EXPECT_FALSE(same_place(d, dir / "missing", dir / "file").same);

  // Every operation of a look failing in turn: the look cannot tell, and says where it stopped.
  disk counted;
  ASSERT_TRUE(identify_path(counted, dir / "link").found);
  ASSERT_GT(counted.operations, 0);
  for (int64_t k = 0; k < counted.operations; ++k) {
    SCOPED_TRACE(k);
    disk faulted;
    faulted.fail_at = k;
    faulted.fail_error = EIO;
    const place_look look = identify_path(faulted, dir / "link");
    EXPECT_FALSE(look.found);
    EXPECT_EQ(look.error, EIO);
    EXPECT_TRUE(look.place == "/" || dir.path().starts_with(look.place + "/") ||
                look.place.starts_with(dir.path()))
        << look.place;
  }
  disk faulted;
  faulted.fail_at = 0;
  const place_match m = same_place(faulted, dir / "file", dir / "file");
  EXPECT_FALSE(m.same);
  EXPECT_NE(m.error, 0);
}

}  // namespace
}  // namespace platform
