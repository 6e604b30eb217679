// Names that hold control bytes (escape sequences, BEL, LF, CR, tab) and backslashes, as the
// station's user may give a directory, an fbb.conf value, a -c path, a drive variable or the
// current directory: standard error shows each failure as one line with those bytes as text,
// a log (-q) shows them in paths as text too (the backslash as it is, as DOS paths have it),
// and a console redirected without -q keeps every byte of its text.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "e2e/station.h"

namespace e2e {
namespace {

// A directory name with every kind of byte that could act on a terminal or start a forged
// line of its own.
const std::string kName =
    "a\x1b[2J\x1b]0;t\x07"
    "b\nvaskel: forged\rc\td\\e\x7f";
// The same as standard error shows it, and as a log or a terminal shows it in a path.
const std::string kNameOnErrors = "a\\x1b[2J\\x1b]0;t\\x07b\\x0avaskel: forged\\x0dc\\td\\\\e\\x7f";
const std::string kNameInLog = "a\\x1b[2J\\x1b]0;t\\x07b\\x0avaskel: forged\\x0dc\\td\\e\\x7f";
// A name an fbb.conf value can carry (its lines end at LF), and how a log shows it.
const std::string kValueName =
    "v\x1b[31m\x07"
    "w\rx\ty\\z\x7f";
const std::string kValueNameInLog = "v\\x1b[31m\\x07w\\x0dx\\ty\\z\\x7f";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Standard error of `lines` lines, each a line of the program's own ("vaskel: ..." or the
// pointer to the usage), with no byte in them that acts on a terminal.
testing::AssertionResult lines_of_text(const std::string& errors, size_t lines) {
  size_t seen = 0;
  for (size_t at = 0; at < errors.size(); ++seen) {
    const size_t end = errors.find('\n', at);
    if (end == std::string::npos) return testing::AssertionFailure() << "no line end at the end";
    const std::string line = errors.substr(at, end - at);
    if (!line.starts_with("vaskel: ") && !line.starts_with("Usa vaskel"))
      return testing::AssertionFailure() << "a line not of the program: " << line;
    for (const char c : line)
      if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f')
        return testing::AssertionFailure() << "a control byte in: " << testing::PrintToString(line);
    at = end + 1;
  }
  if (seen != lines) return testing::AssertionFailure() << seen << " lines, not " << lines;
  return testing::AssertionSuccess();
}

TEST(ControlBytes, EachFailureIsOneLineOfStandardErrorWithTheBytesAsText) {
  const test_support::scratch_dir scratch;
  const std::string root = std::filesystem::canonical(scratch.path()).string();
  const std::string odd = root + "/" + kName;
  const std::string odd_shown = root + "/" + kNameOnErrors;
  std::filesystem::create_directories(odd + "/FBB");
  std::filesystem::create_directories(odd + "/conf");
  std::filesystem::create_directories(odd + "/short");
  const std::string init = dos(init_srv("C:\\FBB\\", "C:\\FBB\\"));
  const std::string route = dos("X Q1ABC = Q1ABC.QA.QB\n");
  test_support::write_file(odd + "/conf/fbb.conf", "import = /var/ax25/mail.in\n");
  test_support::write_file(odd + "/short/INIT.SRV", dos("a\nb\nc\n"));
  const std::string enoent = std::strerror(ENOENT);

  struct failure_case {
    const char* what;
    std::function<void()> before;  // puts the station as the case needs it
    std::vector<std::string> args;
    std::string cwd = "";
    size_t lines = 1;
    std::string errors = "";  // exact, when given
    std::string out = "";     // exact, when given: the console keeps its bytes
    int status = 1;
  };
  const failure_case cases[] = {
      {"-c names a file that does not exist",
       [] {},
       {"-c", odd + "/none.conf"},
       "",
       1,
       "vaskel: " + odd_shown + "/none.conf: " + enoent + "\n",
       "Spiacente non riesco ad aprire " + odd + "/none.conf\a\n"},
      {"an fbb.conf without its data line",
       [] {},
       {"--config=" + odd + "/conf/fbb.conf"},
       "",
       1,
       "vaskel: " + odd_shown +
           "/conf/fbb.conf: manca la voce data (la directory di hroute.sys), o "
           "e' vuota\n",
       "Spiacente non riesco ad aprire " + odd + "/conf/fbb.conf\a\n"},
      {"an INIT.SRV of three lines",
       [] {},
       {"-c", odd + "/short/INIT.SRV"},
       "",
       1,
       "vaskel: " + odd_shown + "/short/INIT.SRV: ha 3 righe significative, ne servono almeno 14\n",
       "Spiacente non riesco ad aprire " + odd + "/short/INIT.SRV\a\n"},
      {"no route file under the directory of drive C",
       [&] { test_support::write_file(odd + "/FBB/INIT.SRV", init); },
       {"-c", odd + "/FBB/INIT.SRV"},
       "",
       1,
       "vaskel: " + odd_shown + "/FBB/HROUTE.SYS: " + enoent + "\n",
       "\nNon riesco a leggere C:\\FBB\\HROUTE.SYS"},
      {"the dry run, with the report's directory missing",
       [&] {
         test_support::write_file(odd + "/FBB/INIT.SRV",
                                  dos(init_srv("C:\\FBB\\", "C:\\FBB\\NOPE\\")));
         test_support::write_file(odd + "/FBB/HROUTE.SYS", route);
       },
       {"-n", "-c", odd + "/FBB/INIT.SRV"},
       "",
       1,
       "vaskel: " + odd_shown +
           "/FBB/NOPE: un'esecuzione non potrebbe scrivere il report in questa directory: " +
           enoent + "\n"},
      {"no configuration beside the program", [] {}, {}, "", 3},
      {"an unknown option",
       [] {},
       {"--\x1b[2J\n"},
       "",
       2,
       "vaskel: opzione sconosciuta: --\\x1b[2J\\x0a\nUsa vaskel --help per l'uso del programma\n",
       "",
       2},
      {"a link at HROUTE.SYS whose target is a directory",
       [&] {
         std::filesystem::remove(odd + "/FBB/HROUTE.SYS");
         std::filesystem::create_directory(odd + "/" + kName);
         std::filesystem::create_directory_symlink(odd + "/" + kName, odd + "/FBB/HROUTE.SYS");
       },
       {"-c", odd + "/FBB/INIT.SRV"},
       "",
       1,
       "vaskel: " + odd_shown + "/" + kNameOnErrors + ": " + std::strerror(EISDIR) + "\n",
       "\nNon riesco a leggere C:\\FBB\\HROUTE.SYS"},
  };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.what);
    c.before();
    run_options options;
    options.args = c.args;
    // Without -c the program looks beside itself: in the odd directory, which has no INIT.SRV.
    options.argv0 = odd + "/vaskel";
    const run_result r = run_program(VASKEL_BINARY, options, "", odd, odd);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(lines_of_text(r.errors, c.lines)) << testing::PrintToString(r.errors);
    if (!c.errors.empty()) {
      EXPECT_EQ(r.errors, c.errors);
    }
    if (!c.out.empty()) {
      EXPECT_EQ(r.out, c.out);
    }
  }
}

TEST(ControlBytes, ABusyDirectoryIsOneLineOfStandardErrorAndTheLogShowsItsBytesAsText) {
  const station s;
  s.write("HROUTE.SYS", dos("X Q1ABC = Q1ABC.QA.QB\n"));
  const test_support::scratch_dir scratch;
  const std::string root = std::filesystem::canonical(scratch.path()).string();
  const std::string odd = root + "/" + kName;
  std::filesystem::create_directory(odd);
  const held_lock other_run(odd);  // the run's current directory, locked with /S
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "-q" : "redirected");
    run_options options;
    options.args = {"/S"};
    if (quiet) options.args.push_back("-q");
    options.cwd = odd;
    const run_result r = s.run(options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors, "vaskel: " + root + "/" + kNameOnErrors +
                            ": un altro vaskel tiene bloccata questa directory\n");
    if (quiet) {
      EXPECT_EQ(after_log_line(r.out),
                "Stazione occupata: un altro vaskel lavora in " + root + "/" + kNameInLog + "\n");
    } else {
      EXPECT_EQ(r.out, "\nStazione occupata: un altro vaskel lavora in " + odd + "\a\n");
    }
  }
}

// A station of the Linux BBS whose fbb.conf lies in a directory named `conf_dir` and names
// `data_dir` (both under the scratch directory) as `data`.
struct linux_station {
  std::string conf;
  std::string data;
};

linux_station make_linux_station(const std::string& root, const std::string& conf_dir,
                                 const std::string& data_dir) {
  const linux_station l{root + "/" + conf_dir + "/fbb.conf", root + "/" + data_dir};
  std::filesystem::create_directories(root + "/" + conf_dir);
  std::filesystem::create_directories(l.data + "/mail");
  test_support::write_file(l.conf, "data = \"" + l.data + "\"\n");
  test_support::write_file(l.data + "/hroute.sys",
                           "X Q2DEF = Q2DEF.QA.QB\nX Q1ABC = Q1ABC.QA.QB\n# commento\n");
  return l;
}

TEST(ControlBytes, ALogShowsThePathsControlBytesAsTextARedirectedRunKeepsThem) {
  const test_support::scratch_dir scratch;
  const std::string root = std::filesystem::canonical(scratch.path()).string();
  // The same station under plain names gives the console the names are put into.
  const linux_station plain = make_linux_station(root, "PLAINCONF", "PLAINDATA");
  const linux_station odd = make_linux_station(root, kName, kValueName);
  const std::string station_dir = root;  // the program's own directory holds no INIT.SRV
  const auto run = [&](const linux_station& l, std::vector<std::string> args) {
    run_options options;
    options.args = {"-c", l.conf};
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.argv0 = station_dir + "/vaskel";
    return run_program(VASKEL_BINARY, options, "", station_dir, station_dir);
  };
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "-q" : "redirected");
    const std::vector<std::string> args =
        quiet ? std::vector<std::string>{"-q", "/S"} : std::vector<std::string>{"/S"};
    const run_result reference = run(plain, args);
    ASSERT_EQ(reference.status, 0) << reference.out;
    const run_result r = run(odd, args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, "");
    const std::string& conf_shown = quiet ? kNameInLog : kName;
    const std::string& data_shown = quiet ? kValueNameInLog : kValueName;
    const std::string expected =
        replaced(replaced(reference.out, "PLAINCONF", conf_shown), "PLAINDATA", data_shown);
    if (quiet) {
      EXPECT_TRUE(starts_log(r.out, r, root + "/" + kNameInLog + "/fbb.conf"));
      EXPECT_EQ(after_log_line(r.out), after_log_line(expected));
      EXPECT_EQ(after_log_line(r.out).find_first_of("\x1b\x07\t\r\x7f"), std::string::npos);
    } else {
      EXPECT_EQ(r.out, expected);
    }
    EXPECT_EQ(test_support::read_file(odd.data + "/hroute.sys"),
              test_support::read_file(plain.data + "/hroute.sys"));
  }
  // A failure in a log is one line too, its bell gone as always there.
  const run_result failed = run(odd, {"-q", "-c", root + "/" + kName + "/none.conf"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(after_log_line(failed.out),
            "Spiacente non riesco ad aprire " + root + "/" + kNameInLog + "/none.conf\n");
  EXPECT_EQ(failed.errors, "vaskel: " + root + "/" + kNameOnErrors +
                               "/none.conf: " + std::strerror(ENOENT) + "\n");
}

}  // namespace
}  // namespace e2e
