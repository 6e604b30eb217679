/*
 * Tests how INIT.SRV is found beside the program, read, and turned into the paths of a station.
 * Small builders make a file of 14 numbered lines in which a case changes just the part it is
 * about. The fixture writes that text into a scratch directory, derives the file's path from the
 * program's and reads it, so most cases pass through config_path and read_fbb_config together. The
 * last two tests take config_path and derive_paths alone. Files that are missing, unreadable or
 * too short must all give the same message.
 */
#include "run/init_srv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dostext/host_path.h"
#include "test_support.h"

namespace run {
namespace {

using test_support::env_guard;
using test_support::scratch_dir;
using test_support::write_file;
using lines = std::vector<std::string>;

// INIT.SRV as DOS text: each line followed by CR LF.
std::string dos_lines(const lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Entries that are neither the route directory nor the report place, named by their number.
lines fillers(int first, int last) {
  // Both ends are included, so fillers(4, 4) gives the single line "F4". The variable hides the
  // type of the same name for the rest of the function.
  lines lines;
  for (int n = first; n <= last; ++n) lines.push_back("F" + std::to_string(n));
  return lines;
}

// Lets a case be written as a sum of groups of lines. The left side is taken by value, so the
// operands stay unchanged. It has to be declared in this namespace before its uses: lines is a
// std::vector of std::string, and lookup by argument would search only std.
lines operator+(lines a, const lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// 14 meaningful lines with the two entries in their places.
std::string init_srv(const std::string& system_line, const std::string& report_line) {
  // 4 fillers, the system line, 8 fillers and the report line: the two entries are the 5th and the
  // 14th.
  return dos_lines(fillers(1, 4) + lines{system_line} + fillers(6, 13) + lines{report_line});
}

// Ends in a backslash because file names are added to the system directory as it stands, with no
// separator put between.
const std::string kSystem = "C:\\FBB\\SYSTEM\\";
const std::string kLog = "C:\\FBB\\LOG\\";
// What the reader must make of kLog: the same drive and directory with the report's own name.
const std::string kReport = "C:\\FBB\\LOG\\VASKEL.RES";

// Each test gets a fixture of its own, and with it a new directory and a disk that has done
// nothing yet.
class FbbConfig : public ::testing::Test {
 protected:
  // Writes the text as INIT.SRV and reads it for a program named "vaskel" in the same directory.
  // No such program has to exist, since only its path is used.
  base::outcome<fbb_config> read(const std::string& init_srv_bytes) {
    write_file(dir_ / "INIT.SRV", init_srv_bytes);
    return beside(dir_ / "vaskel");
  }
  // The INIT.SRV beside the program at `own_path`, found and read as a run does.
  base::outcome<fbb_config> beside(const std::string& own_path) {
    // The shown path goes into messages, the host path to the open. They can differ, as the file
    // may lie on the host in another letter case.
    const std::string shown = config_path(own_path);
    return read_fbb_config(disk_, shown, dostext::host_path(disk_, {}, shown));
  }
  std::string cannot_open() const {
    // Names the file in upper case, as config_path builds it, whatever the letter case on the
    // host.
    return "Spiacente non riesco ad aprire " + (dir_ / "INIT.SRV") + "\a\n";
  }

  scratch_dir dir_;
  // Shared by all reads of one test, so its count of operations goes on from one to the next.
  platform::disk disk_;
};

TEST_F(FbbConfig, TakesTheFifthAndFourteenthMeaningfulLines) {
  // As long as one piece of a line can be: the reader's buffer of 80 keeps one byte for the NUL.
  // The line end after 79 bytes is then read as an empty line and not counted. With 80 bytes the
  // last one starts a second piece, which counts; 158 bytes make two pieces and 159 make three.
  const std::string x79(79, 'x');
  struct config_case {
    const char* what;
    std::string file;
    std::string system_dir;
    std::string report_path;
  };
  // In the case of 80 bytes the count runs F1, 79 bytes, "y", F3, F4, so "F4" is the 5th line and
  // F13 the 14th, whose directory is empty. Texts with a NUL are given their length, as a string
  // made from a plain literal would end at the NUL.
  const config_case cases[] = {
      {"plain", init_srv(kSystem, kLog), kSystem, kReport},
      {"comments and empty lines are not counted",
       dos_lines(lines{"# FBB", "#", ""} + fillers(1, 2) + lines{"", "#F", "##"} + fillers(3, 4) +
                 lines{"# route", kSystem, ""} + fillers(6, 13) +
                 lines{"", "# report", kLog, "# end"}),
       kSystem, kReport},
      {"LF alone and CR alone make an empty line", "\n\r\n\r\r\n" + init_srv(kSystem, kLog),
       kSystem, kReport},
      {"lines of blanks are counted",
       dos_lines(lines{"   ", "\t", " \t "} + fillers(4, 4) + lines{kSystem} + fillers(6, 13) +
                 lines{kLog}),
       kSystem, kReport},
      {"a 5th line of blanks holds no word", init_srv(" \t ", kLog), "", kReport},
      {"a line of 79 bytes counts once",
       dos_lines(fillers(1, 1) + lines{x79} + fillers(3, 4) + lines{kSystem} + fillers(6, 13) +
                 lines{kLog}),
       kSystem, kReport},
      {"a line of 80 bytes counts twice",
       dos_lines(fillers(1, 1) + lines{x79 + "y"} + fillers(3, 4) + lines{kSystem} +
                 fillers(6, 13) + lines{kLog, "C:\\NEXT\\"}),
       "F4", "VASKEL.RES"},  // F13 is the 14th: the next line is never read
      {"a line of 158 bytes counts twice",
       dos_lines(fillers(1, 1) + lines{x79 + x79} + fillers(4, 4) + lines{kSystem} +
                 fillers(6, 13) + lines{kLog}),
       kSystem, kReport},
      {"a line of 159 bytes counts three times",
       dos_lines(lines{x79 + x79 + "y"} + fillers(4, 4) + lines{kSystem} + fillers(6, 13) +
                 lines{kLog}),
       kSystem, kReport},
      {"the rest of a long comment is a meaningful line",
       dos_lines(fillers(1, 2) + lines{"#" + std::string(99, 'c')} + fillers(4, 4) +
                 lines{kSystem} + fillers(6, 13) + lines{kLog}),
       kSystem, kReport},
      {"a comment of 79 bytes is not counted",
       dos_lines(fillers(1, 2) + lines{"#" + std::string(78, 'c')} + fillers(3, 4) +
                 lines{kSystem} + fillers(6, 13) + lines{kLog}),
       kSystem, kReport},
      {"the 5th meaningful line is the first piece of a long line",
       dos_lines(fillers(1, 4) + lines{"C:\\" + std::string(90, 'D')} + fillers(7, 13) +
                 lines{kLog}),
       "C:\\" + std::string(76, 'D'), kReport},
      {"the first word ends at white space",
       init_srv(" \t C:\\FBB\\SYSTEM\\  route files\tof FBB", "\tC:\\FBB\\LOG\\\vlog"), kSystem,
       kReport},
      {"the first word ends at a NUL",
       init_srv(std::string("C:\\FBB\\SYS\0TEM\\", 15), std::string("C:\\FBB\\LOG\\\0X\\", 14)),
       "C:\\FBB\\SYS", kReport},
      {"a line beginning with NUL is skipped, one with a blank and NUL is not",
       dos_lines(fillers(1, 4) +
                 lines{std::string("\0C:\\WRONG\\", 10), std::string(" \0C:\\WRONG\\", 11)} +
                 fillers(6, 13) + lines{kLog}),
       "", kReport},
      {"a system directory without its final backslash", init_srv("C:\\FBB\\SYSTEM", kLog),
       "C:\\FBB\\SYSTEM", kReport},
      {"lower-case entries are kept as written here",
       init_srv("c:\\fbb\\system\\", "c:\\fbb\\log\\any.txt"), "c:\\fbb\\system\\",
       "c:\\fbb\\log\\VASKEL.RES"},
      {"the 14th line may be the file's last, without LF",
       init_srv(kSystem, kLog).substr(0, init_srv(kSystem, kLog).size() - 2), kSystem, kReport},
      {"text after Ctrl-Z past the 14th line is not read", init_srv(kSystem, kLog) + "\x1A\xFF\xFF",
       kSystem, kReport},
  };
  for (const config_case& c : cases) {
    SCOPED_TRACE(c.what);
    base::outcome<fbb_config> config = read(c.file);
    // Stops at the first case that fails to read, since value() below needs a configuration.
    ASSERT_TRUE(config.ok()) << config.error().message;
    EXPECT_EQ(config.value().system_dir, c.system_dir);
    EXPECT_EQ(config.value().report_path, c.report_path);
  }
}

// Whatever the 14th line names, only its drive and directory are kept, and the file name is
// replaced.
TEST_F(FbbConfig, ReportGoesIntoTheDirectoryOfTheFourteenthLine) {
  struct report_case {
    std::string word;
    std::string report_path;
  };
  // Without a final separator the last part counts as a file name: "C:\FBB\LOG" loses LOG and
  // gives "C:\FBB\VASKEL.RES". The dot in "LOG.D" belongs to a directory and does not start an
  // extension.
  const report_case cases[] = {
      {"C:\\FBB\\LOG\\", "C:\\FBB\\LOG\\VASKEL.RES"},
      {"C:\\FBB\\LOG\\ANY.TXT", "C:\\FBB\\LOG\\VASKEL.RES"},
      {"C:\\FBB\\LOG", "C:\\FBB\\VASKEL.RES"},
      {"C:/fbb/log/", "C:/fbb/log/VASKEL.RES"},
      {"\\FBB\\LOG.D\\ANY", "\\FBB\\LOG.D\\VASKEL.RES"},
      {"D:ANY.TXT", "D:VASKEL.RES"},
      {"D:", "D:VASKEL.RES"},
      {"ANY.TXT", "VASKEL.RES"},
      {" \t ", "VASKEL.RES"},  // no word
  };
  for (const report_case& c : cases) {
    base::outcome<fbb_config> config = read(init_srv(kSystem, c.word));
    ASSERT_TRUE(config.ok()) << c.word;
    EXPECT_EQ(config.value().report_path, c.report_path) << c.word;
  }
}

TEST_F(FbbConfig, FewerThanFourteenMeaningfulLinesCannotBeOpened) {
  // One line short of what the reader needs; the cases add things that must not count as the 14th.
  const lines thirteen = fillers(1, 4) + lines{kSystem} + fillers(6, 13);
  const std::string cases[] = {
      "",
      "\r\n\r\n",
      dos_lines(thirteen),
      dos_lines(thirteen + lines{"# report", "", std::string("\0C:\\", 4)}),
      dos_lines(thirteen) + "\x1A" + kLog + "\r\n",
      dos_lines(fillers(1, 10)) + "\x1A" + dos_lines(fillers(11, 14)),
  };
  for (const std::string& file : cases) {
    base::outcome<fbb_config> config = read(file);
    ASSERT_FALSE(config.ok()) << file;
    EXPECT_EQ(config.error().message, cannot_open()) << file;
  }
}

TEST_F(FbbConfig, MissingOrUnreadableFileCannotBeOpened) {
  // No INIT.SRV has been written yet in this test.
  base::outcome<fbb_config> missing = beside(dir_ / "vaskel");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, cannot_open());

  // Found with its name in any letter case.
  write_file(dir_ / "init.srv", init_srv(kSystem, kLog));
  // The program's extension is replaced along with its name, so VASKEL.EXE leads to the same
  // INIT.SRV.
  base::outcome<fbb_config> found = beside(dir_ / "VASKEL.EXE");
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(found.value().system_dir, kSystem);

  // A read failure ends the lines early: the first read after the lookup of INIT.SRV's name
  // and the open.
  platform::disk lookup;
  // Does the lookup once on a disk of its own, just to learn how many operations it takes. The
  // failure is then placed by that number and by what disk_ has already done, so it stays behind
  // the lookup even if the lookup takes more steps one day.
  dostext::host_path(lookup, {}, config_path(dir_ / "vaskel"));
  disk_.fail_at = disk_.operations + lookup.operations + 1;
  base::outcome<fbb_config> unreadable = beside(dir_ / "vaskel");
  ASSERT_FALSE(unreadable.ok());
  EXPECT_EQ(unreadable.error().message, cannot_open());
}

// The name and extension are replaced while the directory keeps its separators and letter case.
// The dot in "fbb.d" is not taken for the start of an extension.
TEST(ConfigPath, IsInitSrvBesideTheProgram) {
  EXPECT_EQ(config_path("C:\\FBB\\X.EXE"), "C:\\FBB\\INIT.SRV");
  EXPECT_EQ(config_path("/var/fbb.d/vaskel"), "/var/fbb.d/INIT.SRV");
  EXPECT_EQ(config_path("./vaskel"), "./INIT.SRV");
  EXPECT_EQ(config_path("c:\\fbb\\x.exe"), "c:\\fbb\\INIT.SRV");
}

TEST(DerivePaths, ConcatenatesUpperCasesAndResolvesOnTheHost) {
  scratch_dir drive;
  // Has to come before read_environment below, which supplies the directory that stands for drive
  // C.
  const env_guard drive_c("VASKEL_DRIVE_C", drive.path().c_str());
  std::filesystem::create_directories(drive / "fbb/log");
  write_file(drive / "fbb/hroute.sys", "");

  struct derive_case {
    fbb_config config;
    std::string route_path, backup_path, report_path;
  };
  // The first case has no final backslash, and none is added: "C:\FBB\SYSTEM" gives
  // "C:\FBB\SYSTEMHROUTE.SYS".
  const derive_case cases[] = {
      {{"C:\\FBB\\SYSTEM", "C:\\FBB\\LOG\\VASKEL.RES"},
       "C:\\FBB\\SYSTEMHROUTE.SYS",
       "C:\\FBB\\SYSTEMHROUTE.OLD",
       "C:\\FBB\\LOG\\VASKEL.RES"},
      {{"c:\\fbb\\", "c:\\fbb\\log\\VASKEL.RES"},
       "C:\\FBB\\HROUTE.SYS",
       "C:\\FBB\\HROUTE.OLD",
       "C:\\FBB\\LOG\\VASKEL.RES"},
      {{"", "VASKEL.RES"}, "HROUTE.SYS", "HROUTE.OLD", "VASKEL.RES"},
  };
  platform::disk disk;
  const platform::drive_directories drives = platform::read_environment().drives;
  for (const derive_case& c : cases) {
    const fbb_paths paths = derive_paths(disk, drives, c.config);
    // The directory keeps the case it was written in; only the shown paths are upper-cased.
    EXPECT_EQ(paths.system_dir, c.config.system_dir);
    EXPECT_EQ(paths.route.shown, c.route_path);
    EXPECT_EQ(paths.backup.shown, c.backup_path);
    EXPECT_EQ(paths.report.shown, c.report_path);
  }

  // A station whose files are named in lower case keeps them.
  const fbb_paths paths = derive_paths(disk, drives, {"c:\\fbb\\", "c:\\fbb\\log\\VASKEL.RES"});
  EXPECT_EQ(paths.route.host, drive / "fbb/hroute.sys");
  // No backup exists yet, so its name stays in upper case, while the directory is still found as
  // "fbb".
  EXPECT_EQ(paths.backup.host, drive / "fbb/HROUTE.OLD");
  EXPECT_EQ(paths.report.host, drive / "fbb/log/VASKEL.RES");
}

}  // namespace
}  // namespace run
