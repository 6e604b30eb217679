#include "dostext/host_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "test_support.h"

namespace dostext {
namespace {

using test_support::cwd_guard;
using test_support::env_guard;
using test_support::scratch_dir;
using test_support::write_file;

// A drive C whose FBB directory exists in three spellings, none of them FBB.
class HostPath : public ::testing::Test {
 protected:
  HostPath()
      : drive_c_("VASKEL_DRIVE_C", root_.path().c_str()), drive_d_("VASKEL_DRIVE_D", nullptr) {
    // Made in an order where the first match in byte order, Fbb, is neither the first nor
    // the last entry made, so neither order of reading the directory gives it by chance.
    for (const char* name : {"fBB", "Fbb", "fbb", "fbb/system", "Fbb/log"})
      std::filesystem::create_directory(root_ / name);
    write_file(root_ / "fbb/hroute.sys", "");
    write_file(root_ / "fbb/system/HRoute.Sys", "");
    // Every spelling of "case" but the upper-case one.
    for (int mask = 0; mask < 15; ++mask) {
      std::string name = "case";
      for (int i = 0; i < 4; ++i)
        if (mask & (1 << i)) name[i] = static_cast<char>(name[i] - 'a' + 'A');
      write_file(root_ / name, "");
    }
    write_file(root_ / "x`", "");
    write_file(root_ / "x{", "");
  }
  std::string at(const std::string& relative) const { return root_ / relative; }
  // The lookups as a run makes them, with the drives its environment maps.
  std::string host_path(std::string_view dos) {
    return dostext::host_path(disk_, platform::read_environment().drives, dos);
  }
  std::string entry_named(const std::string& directory, std::string_view name) {
    return dostext::entry_named(disk_, directory, name);
  }

  scratch_dir root_;
  env_guard drive_c_;
  env_guard drive_d_;
  platform::disk disk_;
};

TEST_F(HostPath, MapsDrivesAndMatchesComponentsCaseBlind) {
  struct path_case {
    std::string dos;
    std::string host;
  };
  const path_case cases[] = {
      // An exact match wins; otherwise the first case-blind match in byte order.
      {"C:\\fbb\\hroute.sys", at("fbb/hroute.sys")},
      {"C:\\fBB", at("fBB")},
      {"C:\\FBB", at("Fbb")},
      {"C:\\fbB\\LOG", at("Fbb/log")},
      {"C:\\CASE", at("CASe")},
      {"C:\\cASE", at("cASE")},
      {"c:\\fbb\\HROUTE.SYS", at("fbb/hroute.sys")},
      {"C:\\fbb\\SYSTEM\\hroute.sys", at("fbb/system/HRoute.Sys")},
      // The choice is made component by component: FBB is Fbb, which has no hroute.sys.
      {"C:\\FBB\\HROUTE.SYS", at("Fbb/HROUTE.SYS")},
      // A component that does not exist is used as written, and so is what follows it.
      {"C:\\fbb\\HROUTE.OLD", at("fbb/HROUTE.OLD")},
      {"C:\\fbb\\NEW\\Log\\", at("fbb/NEW/Log")},
      // Only a to z fold: ` and { are not @ and [.
      {"C:\\X`", at("x`")},
      {"C:\\X@", at("X@")},
      {"C:\\X[", at("X[")},
      // Slash and backslash both separate, and repeated separators count once.
      {"C:/fbb/system\\\\hroute.SYS", at("fbb/system/HRoute.Sys")},
      {"C:FBB", at("Fbb")},
      {"C:", root_.path()},
      // Drive D is unset: it is the root directory.
      {"D:\\", "/"},
      {"D:\\TMP", "/tmp"},
      {"d:\\no-such-vaskel-dir\\x", "/no-such-vaskel-dir/x"},
      {"\\tmp\\", "/tmp"},
  };
  for (const path_case& c : cases) EXPECT_EQ(host_path(c.dos), c.host) << c.dos;
}

TEST_F(HostPath, DriveDirectoryMayEndInASlash) {
  const env_guard drive_e("VASKEL_DRIVE_E", (root_.path() + "/").c_str());
  EXPECT_EQ(host_path("E:\\FBB\\hroute.sys"), at("Fbb/hroute.sys"));
  EXPECT_EQ(host_path("e:fbb"), at("fbb"));
  // A drive variable set to nothing counts as unset.
  const env_guard drive_f("VASKEL_DRIVE_F", "");
  EXPECT_EQ(host_path("F:\\TMP"), "/tmp");
}

TEST_F(HostPath, PathWithoutDriveIsRelativeToTheCurrentDirectory) {
  const cwd_guard cwd(at("fbb"));
  EXPECT_EQ(host_path("HROUTE.SYS"), "hroute.sys");
  EXPECT_EQ(host_path("system\\HROUTE.SYS"), "system/HRoute.Sys");
  EXPECT_EQ(host_path(".\\SYSTEM"), "./system");
  EXPECT_EQ(host_path("..\\FBB\\HROUTE.SYS"), "../Fbb/HROUTE.SYS");
  EXPECT_EQ(host_path("..\\fbb\\HROUTE.SYS"), "../fbb/hroute.sys");
  EXPECT_EQ(host_path("VASKEL.RES"), "VASKEL.RES");
  EXPECT_EQ(host_path(""), ".");
}

TEST_F(HostPath, EveryLookAndListingIsAnOperationOfTheDisk) {
  // fbb stands as written (a look); SYSTEM and hroute.sys do not (a look, then a listing of
  // their directory: its open and its read).
  const std::string dos = "C:\\fbb\\SYSTEM\\hroute.sys";
  const platform::drive_directories drives = platform::read_environment().drives;
  platform::disk counted;
  EXPECT_EQ(dostext::host_path(counted, drives, dos), at("fbb/system/HRoute.Sys"));
  EXPECT_EQ(counted.operations, 7);
  // A look that fails counts as nothing there; a listing that fails, as no entry matching.
  struct fault_case {
    int64_t fail_at;
    std::string host;
  };
  const fault_case cases[] = {
      {0, at("Fbb/SYSTEM/hroute.sys")},  // fbb looked for in the listing: Fbb comes first
      {2, at("fbb/SYSTEM/hroute.sys")}, {3, at("fbb/SYSTEM/hroute.sys")},
      {4, at("fbb/system/HRoute.Sys")}, {5, at("fbb/system/hroute.sys")},
  };
  for (const fault_case& c : cases) {
    platform::disk d;
    d.fail_at = c.fail_at;
    EXPECT_EQ(dostext::host_path(d, drives, dos), c.host) << "operation " << c.fail_at;
  }
}

TEST_F(HostPath, EntryNamedMatchesOnlyTheNameCaseBlind) {
  struct entry_case {
    std::string directory;
    std::string name;
    std::string path;
  };
  const entry_case cases[] = {
      {at("fbb"), "hroute.sys", at("fbb/hroute.sys")},
      {at("fbb") + "/", "hroute.sys", at("fbb/hroute.sys")},
      {at("fbb/system"), "hroute.sys", at("fbb/system/HRoute.Sys")},
      {at("fbb/system"), "hroute.old", at("fbb/system/hroute.old")},  // none: as written
      {at(""), "case", at("case")},                                   // written: kept
      {at(""), "CASE", at("CASe")},                                   // first in byte order
      {at("nowhere"), "hroute.sys", at("nowhere/hroute.sys")},
  };
  for (const entry_case& c : cases)
    EXPECT_EQ(entry_named(c.directory, c.name), c.path) << c.directory << " " << c.name;
  // The directory itself is taken as written: no letter case of it is matched.
  EXPECT_EQ(entry_named(at("FBB/system"), "hroute.sys"), at("FBB/system/hroute.sys"));
  const cwd_guard cwd(at("fbb/system"));
  EXPECT_EQ(entry_named("", "HROUTE.SYS"), "HRoute.Sys");
}

}  // namespace
}  // namespace dostext

namespace dostext {
namespace {

TEST(UnmappedDrive, ADriveLetterWhoseVariableIsUnsetOrEmpty) {
  const test_support::env_guard c("VASKEL_DRIVE_C", "/srv");
  const test_support::env_guard d("VASKEL_DRIVE_D", nullptr);
  const test_support::env_guard e("VASKEL_DRIVE_E", "");
  const platform::drive_directories drives = platform::read_environment().drives;
  EXPECT_EQ(unmapped_drive(drives, "C:\\FBB\\HROUTE.SYS"), '\0');
  EXPECT_EQ(unmapped_drive(drives, "D:\\FBB\\HROUTE.SYS"), 'D');
  EXPECT_EQ(unmapped_drive(drives, "d:\\fbb\\"), 'D');
  EXPECT_EQ(unmapped_drive(drives, "E:VASKEL.RES"), 'E');
  EXPECT_EQ(unmapped_drive(drives, "\\FBB\\HROUTE.SYS"), '\0');
  EXPECT_EQ(unmapped_drive(drives, "VASKEL.RES"), '\0');
  EXPECT_EQ(unmapped_drive(drives, "1:\\X"), '\0');
}

}  // namespace
}  // namespace dostext
