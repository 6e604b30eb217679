// Names planted where a run makes or reads its files, and a file outside the station that no
// run may change.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace e2e {

enum class planted { link_outside, fifo, directory };

/// What is planted, as a test's messages say it.
const char* name_of(planted kind);

/// Plants a link to `outside`, a FIFO or a directory at `path`, where nothing stands.
void plant(planted kind, const std::string& path, const std::string& outside);

/// Removes what was planted at `path` (a link, a FIFO or a directory), if it is still there.
void unplant(const std::string& path);

/// A file outside the station that no run may change: its bytes, mode and owner.
struct outside_file {
  test_support::scratch_dir dir;
  std::string path = dir / "precious";
  std::string bytes = "X Q7OUT = Q7OUT.QA.QB\r\n";
  outside_file();
  testing::AssertionResult unchanged() const;
};

}  // namespace e2e
