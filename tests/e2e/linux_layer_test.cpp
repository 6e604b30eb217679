// The run on Linux: DOS paths mapped onto directories, names matched with letter case
// ignored, the program's own directory found from argument 0, and the rewritten route file
// keeping the mode and owner of the one it replaces.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "e2e/station.h"

namespace e2e {
namespace {

const std::string kInput =
    dos("X Q1ABC = Q1ABC.QA.QB\n"
        "# commento\n"
        "X Q2DEF = Q2DEF.QA.QB\n"
        "X q1abc = Q1ABC.QC.QD\n");
const std::string kVerdicts = "kxkd";
const std::string kCleaned = dos("X q1abc = Q1ABC.QC.QD\nX Q2DEF = Q2DEF.QA.QB\n");

// A host directory written as a DOS path on a drive mapped to "/".
std::string as_dos_path(const std::string& host_dir, char drive) {
  std::string text = std::string(1, drive) + ":" + host_dir + "/";
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

TEST(LinuxLayer, ReportOnAnotherDrive) {
  // Drive D is a directory of its own; its "log" and an old "vaskel.res" are found with
  // letter case ignored, and the old report is replaced under its own name.
  const station s;
  const test_support::scratch_dir drive_d;
  std::filesystem::create_directory(drive_d / "log");
  test_support::write_file(drive_d / "log/vaskel.res", "vecchio");
  s.write("INIT.SRV", dos(init_srv("c:\\fbb\\", "d:\\log\\any.txt")));
  s.write("HROUTE.SYS", kInput);
  run_options options;
  options.env = {{"VASKEL_DRIVE_D", drive_d.path()}};
  const run_result r = s.run(options);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, complete_run(kVerdicts, "C:\\FBB\\", "D:\\LOG\\VASKEL.RES"));
  EXPECT_EQ(s.read("HROUTE.SYS"), kCleaned);
  EXPECT_EQ(s.read("HROUTE.OLD"), kInput);
  EXPECT_EQ(s.listing(), "HROUTE.OLD HROUTE.SYS INIT.SRV");
  EXPECT_EQ(test_support::list_dir(drive_d.path()), "log");
  EXPECT_EQ(test_support::list_dir(drive_d / "log"), "vaskel.res");
  EXPECT_TRUE(is_report(test_support::read_file(drive_d / "log/vaskel.res"), count(kVerdicts), r));
}

TEST(LinuxLayer, PathsOfTheStationAsLinuxPaths) {
  // An INIT.SRV entry may be a Linux path, or a drive whose variable is unset (drive "/"):
  // both are upper-cased in the messages and still find the station's directory.
  struct path_case {
    const char* name;
    std::string dir_name;
    std::string (*entry)(const std::string& fbb_dir);
  };
  // A station directory whose entry fills a whole INIT.SRV line, 79 bytes, so that the
  // route file's path is 89 bytes long.
  const size_t root_length = std::filesystem::temp_directory_path().string().size() +
                             std::string_view("/vaskel-test-XXXXXX").size();
  if (root_length + 5 > 79) GTEST_SKIP() << "the temporary directory's path fills an INIT.SRV line";
  const std::string long_name(79 - root_length - 2, 'f');
  const std::vector<path_case> cases = {
      {"plain Linux path", "FBB", [](const std::string& dir) { return dir + "/"; }},
      {"unmapped drive", "FBB", [](const std::string& dir) { return as_dos_path(dir, 'q'); }},
      {"Linux path of 79 bytes", long_name, [](const std::string& dir) { return dir + "/"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const station s(c.dir_name);
    const std::string entry = c.entry(s.fbb_dir());
    if (c.dir_name == long_name) {
      EXPECT_EQ(entry.size(), 79u);
    }
    s.write("INIT.SRV", dos(init_srv(entry, entry)));
    s.write("HROUTE.SYS", kInput);
    const run_result r = s.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, complete_run(kVerdicts, upper(entry), upper(entry) + "VASKEL.RES"));
    EXPECT_EQ(s.read("HROUTE.SYS"), kCleaned);
    EXPECT_EQ(s.read("HROUTE.OLD"), kInput);
    EXPECT_TRUE(is_report(s.read("VASKEL.RES"), count(kVerdicts), r));
    EXPECT_EQ(s.listing(), "HROUTE.OLD HROUTE.SYS INIT.SRV VASKEL.RES");
  }
}

struct case_blind_case {
  const char* name;
  std::vector<std::string> files;  // besides the configuration, holding kInput
  std::string route_name;          // the file that is cleaned
  std::string backup_name;         // where the input is kept
  std::string report_name;
  std::string listing;
};

TEST(LinuxLayer, NamesMatchedWithLetterCaseIgnored) {
  const std::vector<case_blind_case> cases = {
      {"lower-case station",
       {"hroute.sys"},
       "hroute.sys",
       "HROUTE.OLD",
       "VASKEL.RES",
       "HROUTE.OLD VASKEL.RES hroute.sys init.srv"},
      {"lower-case station with backup and report",
       {"hroute.sys", "hroute.old", "vaskel.res"},
       "hroute.sys",
       "hroute.old",
       "vaskel.res",
       "hroute.old hroute.sys init.srv vaskel.res"},
      {"mixed case, the first in byte order wins",
       {"hroute.sys", "Hroute.Sys"},
       "Hroute.Sys",
       "HROUTE.OLD",
       "VASKEL.RES",
       "HROUTE.OLD Hroute.Sys VASKEL.RES hroute.sys init.srv"},
      {"an exact match wins",
       {"hroute.sys", "HROUTE.SYS"},
       "HROUTE.SYS",
       "HROUTE.OLD",
       "VASKEL.RES",
       "HROUTE.OLD HROUTE.SYS VASKEL.RES hroute.sys init.srv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const station s("fbb", "init.srv");
    s.write("init.srv", dos(init_srv("c:\\fbb\\", "c:\\fbb\\")));
    for (const auto& name : c.files) s.write(name, name == "vaskel.res" ? "vecchio" : kInput);
    const run_result r = s.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, complete_run(kVerdicts));
    EXPECT_EQ(s.read(c.route_name), kCleaned);
    EXPECT_EQ(s.read(c.backup_name), kInput);
    EXPECT_TRUE(is_report(s.read(c.report_name), count(kVerdicts), r));
    EXPECT_EQ(s.listing(), c.listing);
    for (const auto& name : c.files) {
      if (name != c.route_name && name != c.backup_name && name != c.report_name) {
        EXPECT_EQ(s.read(name), kInput) << name << " is not the station's file";
      }
    }
  }
}

std::string real_binary() {
  return std::filesystem::canonical(VASKEL_BINARY).string();
}

TEST(LinuxLayer, ProgramStartedThroughASymlinkOrARelativePath) {
  struct start_case {
    const char* name;
    std::string argv0;  // relative to the station's root where it does not begin with "/"
    bool from_root;     // the current directory is drive C rather than the station
  };
  const std::vector<start_case> cases = {
      {"symlink by its full path", "", false},
      {"symlink from the current directory", "./vaskel", false},
      {"symlink by a relative path", "FBB/vaskel", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const station s;
    std::filesystem::create_symlink(real_binary(), s.path("vaskel"));
    s.write("HROUTE.SYS", kInput);
    run_options options;
    options.argv0 = c.argv0;
    if (c.from_root) options.cwd = s.root();
    const run_result r =
        run_program(s.path("vaskel"), options, s.path("vaskel"), s.fbb_dir(), s.root());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, complete_run(kVerdicts));
    EXPECT_EQ(s.read("HROUTE.SYS"), kCleaned);
    EXPECT_EQ(s.read("HROUTE.OLD"), kInput);
    EXPECT_TRUE(is_report(s.read("VASKEL.RES"), count(kVerdicts), r));
    EXPECT_EQ(s.listing(), "HROUTE.OLD HROUTE.SYS INIT.SRV VASKEL.RES vaskel");
    EXPECT_EQ(test_support::list_dir(s.root()), "FBB");
  }
}

TEST(LinuxLayer, ArgumentZeroWithoutASlashMeansTheProgramFile) {
  // A copy of the program in the station finds the station's INIT.SRV beside itself.
  {
    const station s;
    std::filesystem::copy_file(real_binary(), s.path("vaskel"));
    s.write("HROUTE.SYS", kInput);
    run_options options;
    options.argv0 = "vaskel";
    const run_result r = run_program(s.path("vaskel"), options, "", s.fbb_dir(), s.root());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, complete_run(kVerdicts));
    EXPECT_EQ(s.read("HROUTE.SYS"), kCleaned);
    EXPECT_EQ(s.listing(), "HROUTE.OLD HROUTE.SYS INIT.SRV VASKEL.RES vaskel");
  }
  // Through a symlink, the program file is the link's target: INIT.SRV is looked for there.
  const std::string beside_binary =
      std::filesystem::path(real_binary()).parent_path().string() + "/INIT.SRV";
  if (test_support::file_exists(beside_binary))
    GTEST_SKIP() << beside_binary << " exists, so the program would run on it";
  const station s;
  std::filesystem::create_symlink(real_binary(), s.path("vaskel"));
  s.write("HROUTE.SYS", kInput);
  run_options options;
  options.argv0 = "vaskel";
  const run_result r = run_program(s.path("vaskel"), options, "", s.fbb_dir(), s.root());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Spiacente non riesco ad aprire " + beside_binary + "\a\n");
  EXPECT_EQ(s.read("HROUTE.SYS"), kInput);
  EXPECT_EQ(s.listing(), "HROUTE.SYS INIT.SRV vaskel");
}

mode_t mode_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

TEST(LinuxLayer, RewrittenRouteFileKeepsTheModeBits) {
  struct mode_case {
    mode_t mode;
    mode_t umask;
  };
  const std::vector<mode_case> cases = {
      {0640, 022}, {0660, 022}, {0600, 022}, {0604, 0}, {0666, 077}, {0444, 022},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << std::oct << c.mode << " umask " << c.umask);
    const station s;
    s.write("HROUTE.SYS", kInput);
    ::chmod(s.path("HROUTE.SYS").c_str(), c.mode);
    run_options options;
    options.umask = c.umask;
    const run_result r = s.run(options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, complete_run(kVerdicts));
    EXPECT_EQ(s.read("HROUTE.SYS"), kCleaned);
    EXPECT_EQ(mode_of(s.path("HROUTE.SYS")), c.mode);
    EXPECT_EQ(mode_of(s.path("HROUTE.OLD")), c.mode);
  }
}

TEST(LinuxLayer, RewrittenRouteFileKeepsTheOwnerWhenRunAsRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another owner";
  const station s;
  s.write("HROUTE.SYS", kInput);
  ASSERT_EQ(::chown(s.path("HROUTE.SYS").c_str(), 1234, 1234), 0);
  ::chmod(s.path("HROUTE.SYS").c_str(), 0640);
  const run_result r = s.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(s.read("HROUTE.SYS"), kCleaned);
  struct stat st {};
  ASSERT_EQ(::stat(s.path("HROUTE.SYS").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 1234u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(LinuxLayer, ConsoleThatCannotTakeTextDoesNotStopTheRun) {
  // A console whose reader has gone (`vaskel | head` after head has ended) or that is not
  // open at all loses its text; the route file is still cleaned, the report still written,
  // and no console text ends up in a file of the station.
  struct console_case {
    const char* name;
    console_state console;
    long records;
  };
  const std::vector<console_case> cases = {
      {"reader gone, a few records", console_state::reader_gone, 3},
      {"reader gone, many records", console_state::reader_gone, 3000},
      {"closed, a few records", console_state::closed, 3},
      {"closed, many records", console_state::closed, 3000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string input;
    for (long i = 0; i < c.records; ++i) input += numbered_record(i);
    input = dos(input);
    const station s;
    s.write("HROUTE.SYS", input);
    run_options options;
    options.console = c.console;
    const run_result r = s.run(options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(s.read("HROUTE.SYS") == input) << "the new route file differs from its input";
    EXPECT_TRUE(s.read("HROUTE.OLD") == input);
    EXPECT_TRUE(is_report(s.read("VASKEL.RES"), {c.records, 0, 0}, r));
    EXPECT_EQ(s.listing(), "HROUTE.OLD HROUTE.SYS INIT.SRV VASKEL.RES");
  }
}

}  // namespace
}  // namespace e2e
