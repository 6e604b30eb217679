/*
 * Checks how fbb.conf is parsed, how its entries become the station's paths, and how a failed read
 * is reported. One table of file contents serves two tests: the first compares the parser with the
 * expected entries written in the table, the second compares it with what the BBS's own fbbgetconf
 * prints for the same bytes. The tests that need that program skip themselves when it is not
 * found. The others work with files in a scratch directory, and one of them uses a disk set to
 * fail.
 */
#include "run/fbb_conf.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "test_support.h"

namespace run {
namespace {

using namespace std::string_literals;
using test_support::scratch_dir;
using test_support::write_file;

// One fbb.conf and the entries it should give. `std::nullopt` stands for a key that no line has,
// an empty string for a key that is there without a value; the parser keeps the two apart.
struct conf_case {
  const char* what;
  std::string bytes;
  std::optional<std::string> data;
  std::optional<std::string> import;
};

std::vector<conf_case> conf_cases() {
  // 254 bytes, one short of a full piece. In the case that uses it, the first of the two spaces
  // after it fills byte 255, so ` data = /tail` starts a new line and is no longer part of the
  // comment.
  const std::string comment254 = "#" + std::string(253, 'x');
  // Longer than a piece can hold. `data = /` takes 8 bytes, which leaves 255 - 8 = 247 for the
  // letters; the other 53 become a line of their own, whose word begins with `aaaa` and matches no
  // key.
  const std::string long_value(300, 'a');
  // The case with NUL bytes needs the `s` suffix: a plain literal would be converted only up to
  // its first NUL, and the text behind it would never reach the parser.
  return {
      {"plain", "data = /var/fbb\nimport = /var/fbb/mail/mail.in\n", "/var/fbb",
       "/var/fbb/mail/mail.in"},
      {"quoted, up to the last quote", "data = \"/srv/my fbb/\" junk \"x\"\nimport = \"/m/in\"\n",
       "/srv/my fbb/\" junk \"x", "/m/in"},
      {"a quote never closed", "data = \"/open\n", "/open", std::nullopt},
      {"an empty quote", "data = \"\"\n", "", std::nullopt},
      {"a key twice: the last counts", "data = /one\nimport = /a/in\ndata = /two\n", "/two",
       "/a/in"},
      {"keys in upper and mixed case", "DATA = /up\nImPoRt = /m/in\n", "/up", "/m/in"},
      {"the first four bytes are the key", "datadir = /dd\nimportant = /i/x\ndat = /no\n", "/dd",
       "/i/x"},
      {"a key of three bytes is no key", "dat = /no\nimp = /no\n", std::nullopt, std::nullopt},
      {"the key ends at =", "data=/nospace\nimport=/m/in\n", "/nospace", "/m/in"},
      {"spaces and tabs around =", "  data   =   /sp   \n\timport\t=\t/tab/in\t\n", "/sp",
       "/tab/in"},
      {"comments and empty lines", "# data = /c\n  # import = /c\n\n   \ndata = /d\n", "/d",
       std::nullopt},
      {"a missing data", "import = /m/in\n", std::nullopt, "/m/in"},
      {"a data without =", "data /dd\n", "", std::nullopt},
      {"a value after the first =", "data /dd = x\ndata = /a=b\n", "/a=b", std::nullopt},
      {"an empty value", "data =\nimport =   \n", "", ""},
      {"CR LF lines", "data = /crlf\r\nimport = /m/in\r\n", "/crlf", "/m/in"},
      {"no line end at the end", "import = /m/in\ndata = /nolf", "/nolf", "/m/in"},
      {"a line of 255 bytes goes on as a line of its own",
       comment254 + "  data = /tail\nimport = /m/in\n", "/tail", "/m/in"},
      {"a value cut at the line's 255th byte", "data = /" + long_value + "\n",
       "/" + long_value.substr(0, 247), std::nullopt},
      {"a NUL ends the line", "data = /a\0b\nimport = /m\0/in\n"s, "/a", "/m"},
      {"an empty file", "", std::nullopt, std::nullopt},
  };
}

TEST(FbbConf, EntriesAsTheBbsReadsThem) {
  for (const conf_case& c : conf_cases()) {
    const linux_station_conf_entries entries = parse_linux_station_conf(c.bytes);
    // Comparing the optionals themselves, not their text, makes a missing entry differ from an
    // empty one.
    EXPECT_EQ(entries.data, c.data) << c.what;
    EXPECT_EQ(entries.import, c.import) << c.what;
  }
}

// The BBS's own reader of fbb.conf, when it is installed.
std::string fbbgetconf() {
  // The first place that holds a file this user may execute wins.
  for (const char* place : {"/usr/sbin/fbbgetconf", "/usr/local/sbin/fbbgetconf",
                            "/usr/bin/fbbgetconf", "/usr/local/bin/fbbgetconf"})
    if (::access(place, X_OK) == 0) return place;
  // An empty result tells the callers to skip.
  return {};
}

// The value `fbbgetconf KEY` prints for the fbb.conf at `path`: the first line it prints
// (the last line of the key in the file), with trailing CR and white space dropped.
std::string oracle(const std::string& program, const std::string& path, const char* key) {
  // The variable in front of the command points the program at the test's file for this one call.
  // The path is quoted for the shell, and error output is dropped so that it cannot mix with the
  // test's own.
  const std::string command = "FBBCONF='" + path + "' " + program + " " + key + " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char block[512];
  for (size_t n; (n = std::fread(block, 1, sizeof block, pipe)) > 0;) out.append(block, n);
  ::pclose(pipe);
  // Without a line feed `find` gives `npos`, and the whole output is kept.
  out = out.substr(0, out.find('\n'));
  // The range from tab to CR also covers line feed, vertical tab and form feed.
  while (!out.empty() && (out.back() == ' ' || (out.back() >= '\t' && out.back() <= '\r')))
    out.pop_back();
  return out;
}

// Runs the table against the real reader, so a wrong expectation in the table cannot hide a parser
// that differs from the BBS.
TEST(FbbConf, TakesWhatTheBbsOwnReaderPrints) {
  const std::string program = fbbgetconf();
  if (program.empty()) GTEST_SKIP() << "fbbgetconf (Debian package fbb) is not installed";
  scratch_dir dir;
  // A key no line gives: the BBS prints its default, which is what it prints for an empty
  // file.
  write_file(dir / "empty.conf", "");
  const std::string default_data = oracle(program, dir / "empty.conf", "data");
  const std::string default_import = oracle(program, dir / "empty.conf", "import");
  // Stops here if the reader printed nothing for an empty file, since the cases without a `data`
  // line would then have no default to be compared with.
  ASSERT_FALSE(default_data.empty());
  for (const conf_case& c : conf_cases()) {
    write_file(dir / "fbb.conf", c.bytes);
    const linux_station_conf_entries entries = parse_linux_station_conf(c.bytes);
    // Only an absent entry is replaced by the default. One that is present but empty stays empty,
    // and the reader has to print nothing for it too.
    EXPECT_EQ(entries.data.value_or(default_data), oracle(program, dir / "fbb.conf", "data"))
        << c.what;
    EXPECT_EQ(entries.import.value_or(default_import), oracle(program, dir / "fbb.conf", "import"))
        << c.what;
  }
}

// Builds stations from entries given directly, without parsing, and compares all three paths.
TEST(FbbConf, StationOfTheEntries) {
  scratch_dir dir;
  std::filesystem::create_directories(dir / "data/mail");
  std::filesystem::create_directories(dir / "up");
  // Three names in other letter cases, to be found when the lower-case names are asked for. The
  // directory `data` holds none of them, so there the names come back as asked.
  write_file(dir / "up/HROUTE.SYS", "");
  write_file(dir / "up/HRoute.Old", "");
  write_file(dir / "up/VASKEL.RES", "");
  struct station_case {
    linux_station_conf_entries entries;
    bbs_defaults defaults;
    std::string route, backup, report;
  };
  const std::string data = dir / "data";
  const bbs_defaults var = bbs_defaults::var;
  const bbs_defaults local = bbs_defaults::usr_local;
  // Each row gives `data` and `import`, the defaults to use, then the expected route, backup and
  // report.
  const station_case cases[] = {
      // A "/" added to data; without import, or with an empty one, the report goes beside
      // the BBS's own default MAIL.IN, whatever data says.
      {{data, std::nullopt},
       var,
       data + "/hroute.sys",
       data + "/hroute.old",
       "/var/ax25/fbb/mail/vaskel.res"},
      {{data + "/", ""},
       var,
       data + "/hroute.sys",
       data + "/hroute.old",
       "/var/ax25/fbb/mail/vaskel.res"},
      {{data, ""},
       local,
       data + "/hroute.sys",
       data + "/hroute.old",
       "/usr/local/var/ax25/fbb/mail/vaskel.res"},
      // Without data, the BBS's default data directory.
      {{std::nullopt, "/var/spool/in"},
       var,
       "/var/ax25/fbb/hroute.sys",
       "/var/ax25/fbb/hroute.old",
       "/var/spool/vaskel.res"},
      {{std::nullopt, std::nullopt},
       var,
       "/var/ax25/fbb/hroute.sys",
       "/var/ax25/fbb/hroute.old",
       "/var/ax25/fbb/mail/vaskel.res"},
      {{std::nullopt, std::nullopt},
       local,
       "/usr/local/var/ax25/fbb/hroute.sys",
       "/usr/local/var/ax25/fbb/hroute.old",
       "/usr/local/var/ax25/fbb/mail/vaskel.res"},
      // Entries given override the defaults of either build.
      {{data, data + "/mail/mail.in"},
       local,
       data + "/hroute.sys",
       data + "/hroute.old",
       data + "/mail/vaskel.res"},
      // The report's directory is that of import; a bare name is the current directory.
      {{data, "/var/spool/in"},
       var,
       data + "/hroute.sys",
       data + "/hroute.old",
       "/var/spool/vaskel.res"},
      {{data, "mail.in"}, var, data + "/hroute.sys", data + "/hroute.old", "vaskel.res"},
      {{data, dir / "up/"}, var, data + "/hroute.sys", data + "/hroute.old", dir / "up/VASKEL.RES"},
      // Names found in another letter case; relative paths as written.
      {{dir / "up", dir / "up/mail/mail.in"},
       var,
       dir / "up/HROUTE.SYS",
       dir / "up/HRoute.Old",
       dir / "up/mail/vaskel.res"},
      {{"rel", "rel/in"}, var, "rel/hroute.sys", "rel/hroute.old", "rel/vaskel.res"},
  };
  platform::disk disk;
  for (const station_case& c : cases) {
    // Names the failing row by its entries, as the rows have no title of their own.
    SCOPED_TRACE(c.entries.data.value_or("(no data)") + " " +
                 c.entries.import.value_or("(no import)"));
    base::outcome<fbb_paths> station =
        linux_station_paths(disk, c.entries, "/etc/fbb.conf", c.defaults);
    // Has to end the test on failure, because the next line takes the value.
    ASSERT_TRUE(station.ok());
    const fbb_paths& p = station.value();
    EXPECT_EQ(p.route.host, c.route);
    EXPECT_EQ(p.backup.host, c.backup);
    EXPECT_EQ(p.report.host, c.report);
    // Shown as they lie on the host.
    EXPECT_EQ(p.route.shown, c.route);
    // The same expected strings serve for both forms, since a Linux station shows its host paths
    // unchanged.
    EXPECT_EQ(p.backup.shown, c.backup);
    EXPECT_EQ(p.report.shown, c.report);
  }
  // A data line with nothing after "=" names no directory.
  base::outcome<fbb_paths> none = linux_station_paths(disk, {"", "/m/in"}, "/etc/fbb.conf");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().message, "Spiacente non riesco ad aprire /etc/fbb.conf\a\n");
  EXPECT_EQ(none.error().standard_error,
            "vaskel: /etc/fbb.conf: la voce data (la directory di hroute.sys) e' vuota\n");
  // No system call failed here; the entry itself is at fault, so there is no error number to
  // report.
  EXPECT_EQ(none.error().error_number, 0);
}

// The whole path has to match: another file name, a missing first "/" or a longer path in front
// all give the `var` defaults.
TEST(FbbConf, DefaultsOfTheBuildThatKeepsItsFbbConfThere) {
  EXPECT_EQ(defaults_of_place("/usr/local/etc/ax25/fbb/fbb.conf"), bbs_defaults::usr_local);
  EXPECT_EQ(defaults_of_place("/usr/local/etc/ax25/fbb.conf"), bbs_defaults::usr_local);
  for (const char* place :
       {"/etc/ax25/fbb/fbb.conf", "/etc/ax25/fbb.conf", "/usr/local/etc/ax25/fbb/other.conf",
        "usr/local/etc/ax25/fbb.conf", "/srv/usr/local/etc/ax25/fbb.conf"})
    EXPECT_EQ(defaults_of_place(place), bbs_defaults::var) << place;
}

// The BBS's own defaults, as its reader prints them for a file without the keys.
TEST(FbbConf, DefaultsAreTheBbsOwn) {
  const std::string program = fbbgetconf();
  if (program.empty()) GTEST_SKIP() << "fbbgetconf (Debian package fbb) is not installed";
  scratch_dir dir;
  // A file with neither key, so the reader falls back on its built-in places. The empty entries
  // passed below stand for the same situation.
  write_file(dir / "fbb.conf", "callsign = Q9BBS\n");
  platform::disk disk;
  base::outcome<fbb_paths> station = linux_station_paths(disk, {}, dir / "fbb.conf");
  ASSERT_TRUE(station.ok());
  // The "/" is added because the station's directory is stored with one at its end, while the
  // default is written without it.
  EXPECT_EQ(station.value().system_dir, oracle(program, dir / "fbb.conf", "data") + "/");
  const std::string import = oracle(program, dir / "fbb.conf", "import");
  // Keeps the directory with its last "/": `/var/ax25/fbb/mail/mail.in` becomes
  // `/var/ax25/fbb/mail/vaskel.res`.
  EXPECT_EQ(station.value().report.host, import.substr(0, import.rfind('/') + 1) + "vaskel.res");
}

TEST(FbbConf, ReadsTheFileOrFailsWithItsPath) {
  scratch_dir dir;
  platform::disk d;
  write_file(dir / "fbb.conf", "data = " + dir.path() + "\n");
  base::outcome<fbb_paths> read = read_linux_station_conf(d, dir / "fbb.conf");
  ASSERT_TRUE(read.ok());
  // No file of that name exists in the scratch directory, so the path ends in the lower-case name
  // asked for.
  EXPECT_EQ(read.value().route.host, dir / "hroute.sys");
  base::outcome<fbb_paths> missing = read_linux_station_conf(d, dir / "none.conf");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message,
            "Spiacente non riesco ad aprire " + (dir / "none.conf") + "\a\n");
  EXPECT_EQ(missing.error().host_path, dir / "none.conf");
  EXPECT_EQ(missing.error().error_number, ENOENT);
  // A read that fails is the same failure, with the system's answer.
  platform::disk failing{.fail_at = 1, .fail_error = EIO};
  // The same file was read without trouble above. Now the failure comes after the opening, and the
  // message is the one for a file that cannot be opened; only the error number tells the two
  // apart.
  base::outcome<fbb_paths> unreadable = read_linux_station_conf(failing, dir / "fbb.conf");
  ASSERT_FALSE(unreadable.ok());
  EXPECT_EQ(unreadable.error().message,
            "Spiacente non riesco ad aprire " + (dir / "fbb.conf") + "\a\n");
  EXPECT_EQ(unreadable.error().error_number, EIO);
}

}  // namespace
}  // namespace run
