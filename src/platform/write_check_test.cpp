/*
 * Runs both write checks on a scratch directory holding one file and one subdirectory, expecting 0
 * or the exact error number.
 */
#include "platform/write_check.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "test_support.h"

namespace platform {
namespace {

TEST(WriteCheck, WhatARunWouldMeetWhereItWrites) {
  const test_support::scratch_dir dir;
  disk d;
  const std::string file = dir.path() + "/HROUTE.OLD";
  const std::string sub = dir.path() + "/VASKEL.RES";
  test_support::write_file(file, "x");
  std::filesystem::create_directory(sub);
  EXPECT_EQ(directory_refuses(d, dir.path()), 0);
  // A missing directory is refused here, while a missing entry below gives 0, its name being free.
  EXPECT_EQ(directory_refuses(d, dir.path() + "/LOG"), ENOENT);
  EXPECT_EQ(directory_refuses(d, file), ENOTDIR);
  EXPECT_EQ(entry_refuses_replacing(d, dir.path() + "/HROUTE.SYS"), 0);  // nothing there
  EXPECT_EQ(entry_refuses_replacing(d, file), 0);
  // Even an empty directory refuses.
  EXPECT_EQ(entry_refuses_replacing(d, sub), EISDIR);
}

}  // namespace
}  // namespace platform
