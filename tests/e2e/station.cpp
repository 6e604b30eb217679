/*
 * Starts the built program as a child process under chosen conditions, collects what it prints and
 * how it ends, and builds the exact texts that tests compare the results with. A `station` is a
 * scratch directory standing for drive C, and its `run` hands everything to `run_program`, which
 * returns a `run_result`. The text builders work from a string of verdicts, one letter for each
 * route line, which `count` turns into a `tally`. `run_result` also keeps the times just before
 * the start and after the end, so that `is_report` and `starts_log` can check a timestamp without
 * knowing the exact second.
 */
#include "e2e/station.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

extern "C" char** environ;

namespace e2e {

namespace {

// The checker the program runs under, split into words; empty for none.
std::vector<std::string> checker_words(const run_options& options, const std::string& link) {
  const char* checker = std::getenv("VASKEL_TEST_VALGRIND");
  if (checker == nullptr || *checker == '\0') return {};
  // Both limits are set before the exec, so they would bind the checker as well as the program.
  if (options.file_size_limit >= 0 || options.address_space_limit >= 0) return {};
  // The checker needs a free place for its link: without a slash in argument 0 there is none, and
  // a file already there must not be replaced or removed after the run.
  if (link.empty() || test_support::file_exists(link)) return {};
  std::vector<std::string> words;
  std::istringstream in(checker);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Drops every VASKEL_DRIVE_ variable the test itself was started with.
void forget_drive_mapping() {
  // The names are collected first, because `unsetenv` changes the very array that the loop walks.
  std::vector<std::string> names;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (text.starts_with("VASKEL_DRIVE_")) names.emplace_back(text.substr(0, text.find('=')));
  }
  for (const auto& name : names) ::unsetenv(name.c_str());
}

// "dd/mm/yyyy ore hh.mm.ss": every 'd' of the shape a digit, every other byte as shown.
bool has_stamp_shape(const std::string& stamp) {
  // This checks digits and separators only, so a month 99 passes here; `is_report` rules it out by
  // comparing with the seconds of the run.
  const std::string_view shape = "dd/dd/dddd ore dd.dd.dd";
  if (stamp.size() != shape.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i) {
    const bool digit = stamp[i] >= '0' && stamp[i] <= '9';
    if (shape[i] == 'd' ? !digit : stamp[i] != shape[i]) return false;
  }
  return true;
}

}  // namespace

namespace {

// A copy of the built program that every user may reach, and its directory, which goes with
// the copy when the test binary ends.
class program_copy {
 public:
  program_copy() {
    // Only root can switch to another user for a run, and that user may have no way into the build
    // directory. Other users run the built file in place, and `dir_` stays empty, so nothing is
    // removed at the end.
    if (::geteuid() != 0) {
      binary_ = VASKEL_BINARY;
      return;
    }
    // `mkdtemp` writes the chosen name over the X's, and makes the directory for its owner only,
    // hence the `chmod` to 0755 below.
    std::string pattern = "/tmp/vaskel-program-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    maker_ = ::getpid();
    binary_ = dir_ + "/vaskel";
    std::filesystem::copy_file(VASKEL_BINARY, binary_);
    if (::chmod(dir_.c_str(), 0755) != 0 || ::chmod(binary_.c_str(), 0755) != 0)
      throw std::runtime_error("chmod failed");
  }
  ~program_copy() {
    // Only the test process that made it removes it, never a child of it that ends.
    std::error_code ignored;
    if (!dir_.empty() && ::getpid() == maker_) std::filesystem::remove_all(dir_, ignored);
  }
  program_copy(const program_copy&) = delete;
  program_copy& operator=(const program_copy&) = delete;
  const std::string& binary() const { return binary_; }

 private:
  std::string dir_;
  pid_t maker_ = 0;
  std::string binary_;
};

}  // namespace

const std::string& reachable_program() {
  // Made at the first call and shared by all later ones in this process. The child in
  // `run_program` leaves by exec or `_exit`, so it never runs the destructor.
  static const program_copy copy;
  return copy.binary();
}

bool root_tests_must_run() {
  const char* ci = std::getenv("CI");
  return ::geteuid() == 0 && ci != nullptr && std::string_view(ci) == "true";
}

// Runs `binary` to its end and returns its output, errors and status. Standard output is drained
// while the program runs, or a full pipe would block it; standard error is read only after the
// wait. If the child cannot get as far as the program, the status tells the step: 120 the
// directory, 121 the exec, 122 /dev/full, 123 the change of user.
run_result run_program(const std::string& binary, const run_options& options,
                       const std::string& default_argv0, const std::string& default_cwd,
                       const std::string& drive_c) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  const std::string argv0 = options.argv0.empty() ? default_argv0 : options.argv0;
  const std::string cwd = options.cwd.empty() ? default_cwd : options.cwd;
  // Where argument 0 lies for the program, which starts in `cwd`.
  const std::string link = argv0.find('/') == std::string::npos ? ""
                           : argv0.front() == '/'               ? argv0
                                                                : cwd + "/" + argv0;
  std::vector<std::string> words = checker_words(options, link);
  if (!words.empty()) {
    // The checker starts the program through a link at argument 0, which the program's
    // own path then names. Where no link can be made (a station directory mounted
    // read-only by the test), the program runs unchecked.
    std::error_code made;
    // The target is absolute because a relative one would be looked up from the link's own
    // directory. Despite its name, `made` is set when the link could not be made.
    std::filesystem::create_symlink(std::filesystem::absolute(binary), link, made);
    if (made) words.clear();
  }
  const bool checked = !words.empty();
  words.push_back(argv0);
  words.insert(words.end(), options.args.begin(), options.args.end());
  // These pointers lead into the strings of `words`, which must not grow or change from here until
  // the exec.
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  // Standard error goes to a pipe of its own, read when the run has ended: its few lines fit
  // in the pipe, which a file-size limit does not cut short as it would a file.
  int errors_fds[2];
  // Close-on-exec keeps both ends from the program; the copy that `dup2` puts at standard error
  // does not carry the flag and stays open.
  if (::pipe2(errors_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  ::fcntl(errors_fds[1], F_SETPIPE_SZ, 1 << 20);
  // Without a reader every write to the pipe fails.
  if (options.console == console_state::reader_gone) ::close(pipe_fds[0]);
  run_result result;
  // Taken before the fork, so that no timestamp of the run can be earlier.
  result.started = std::time(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    const int null_fd = ::open("/dev/null", O_RDONLY);
    ::dup2(null_fd, STDIN_FILENO);
    // A descriptor of 0 to 2 is itself a standard stream here, and closing it would undo the
    // setup.
    if (null_fd > STDERR_FILENO) ::close(null_fd);
    if (options.console == console_state::closed) {
      ::close(STDOUT_FILENO);
    } else if (options.console == console_state::full) {
      // Every write to /dev/full fails as on a full disk.
      const int full_fd = ::open("/dev/full", O_WRONLY);
      if (full_fd < 0) ::_exit(122);
      ::dup2(full_fd, STDOUT_FILENO);
      ::close(full_fd);
    } else {
      ::dup2(pipe_fds[1], STDOUT_FILENO);
    }
    // With `reader_gone` this end was closed before the fork, and its number may since have gone
    // to another descriptor.
    if (options.console != console_state::reader_gone) ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    ::dup2(errors_fds[1], STDERR_FILENO);
    // The order matters: once `setuid` has given up root, the groups can no longer be changed. The
    // directory is entered afterwards, with the new user's rights.
    if (options.user >= 0) {
      const gid_t group = static_cast<gid_t>(options.user);
      if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 ||
          ::setuid(static_cast<uid_t>(options.user)) != 0)
        ::_exit(123);
    }
    if (::chdir(cwd.c_str()) != 0) ::_exit(120);
    ::umask(options.umask);
    ::signal(SIGPIPE, SIG_DFL);  // as from a shell, whatever the test runner chose
    forget_drive_mapping();
    ::setenv("VASKEL_DRIVE_C", drive_c.c_str(), 1);
    // Nor any fbb.conf of the test's machine: none of the usual places, no FBBCONF.
    ::unsetenv("FBBCONF");
    ::setenv("VASKEL_FBBCONF_PATH", "", 1);
    // Set last, so that a test can override any of the settings above, drive C included.
    for (const auto& [name, value] : options.env) ::setenv(name.c_str(), value.c_str(), 1);
    ::signal(SIGXFSZ, SIG_DFL);  // the program itself must keep a file-size limit from killing it
    if (options.file_size_limit >= 0) {
      // Soft and hard limit are the same, so a program without privileges cannot raise it again.
      const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                         static_cast<rlim_t>(options.file_size_limit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.address_space_limit >= 0) {
      const rlimit limit{static_cast<rlim_t>(options.address_space_limit),
                         static_cast<rlim_t>(options.address_space_limit)};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    // An ignored signal stays ignored across the exec. This comes after the resets to default
    // above, so a test may name SIGPIPE or SIGXFSZ too.
    for (const int ignored : options.ignored_signals) ::signal(ignored, SIG_IGN);
    if (options.start_after_us > 0) ::usleep(static_cast<useconds_t>(options.start_after_us));
    // The checker is looked up in PATH. Otherwise the file is given by `binary`, while the program
    // sees `argv0` as its argument 0, which may name another place.
    if (checked)
      ::execvp(argv[0], argv.data());
    else
      ::execv(binary.c_str(), argv.data());
    ::_exit(121);
  }
  ::close(pipe_fds[1]);
  ::close(errors_fds[1]);
  char buffer[65536];
  // The child's own delay is added, so `kill_after_us` counts from about when the program starts.
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::microseconds(options.kill_after_us + options.start_after_us);
  // True also means that no kill is wanted; the loop then simply blocks in `read`.
  bool killed = options.kill_after_us < 0;
  // With `reader_gone` there is nothing to read, and the timed kill, which lives in this loop,
  // does not happen either.
  while (options.console != console_state::reader_gone) {
    if (!killed) {
      const long left_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               deadline - std::chrono::steady_clock::now())
                               .count();
      pollfd ready{pipe_fds[0], POLLIN, 0};
      // Split into seconds and the rest: 1,500,000,000 ns become 1 s and 500,000,000 ns.
      const timespec wait{left_ns / 1'000'000'000, left_ns % 1'000'000'000};
      if (left_ns <= 0 || ::ppoll(&ready, 1, &wait, nullptr) == 0) {
        // The clock is asked again, so a wait that ended early goes round once more. After the
        // kill the loop reads on, to keep what the program had already written.
        if (std::chrono::steady_clock::now() >= deadline) {
          ::kill(child, options.kill_signal);
          killed = true;
        }
        continue;
      }
    }
    // The end of the output comes when the last writing end is closed, which is why the parent
    // closed its own after the fork.
    const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.out.append(buffer, static_cast<size_t>(n));
  }
  if (options.console != console_state::reader_gone) ::close(pipe_fds[0]);
  int wait_status = 0;
  ::waitpid(child, &wait_status, 0);
  // Removed before the caller looks at the directory, so the link does not show up among the files
  // a run left.
  if (checked) std::filesystem::remove(link);
  for (ssize_t n; (n = ::read(errors_fds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    result.errors.append(buffer, static_cast<size_t>(n));
  }
  ::close(errors_fds[0]);
  // A checker's findings are shown where the test's own output goes.
  if (checked && !result.errors.empty()) std::fputs(result.errors.c_str(), stderr);
  // A death by signal is told as a shell does: SIGKILL, number 9, gives 137.
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  result.ended = std::time(nullptr);
  return result;
}

// By the counting told below, `system_line` is the 5th counted line and `report_line` the 14th;
// adding or dropping a line before them moves both.
std::string init_srv(const std::string& system_line, const std::string& report_line) {
  // Comments and empty lines are not counted; a line of blanks is (the 10th here).
  return "# Configurazione della stazione\n#\n"
         "Q1XYZ\nQ1XYZ-1\nQA.QB.QC\n1234\n" +
         system_line +
         "\n"
         "C:\\FBB\\MAIL\\\nC:\\FBB\\BIN\\\n\n8\n60\n  \n"
         "# documenti\nC:\\FBB\\DOC\\\nC:\\FBB\\YAPP\\\n5\n" +
         report_line + "\nfine\n";
}

// `fbb_` is built from `root_`, so `root_` must be declared before it in the class.
station::station(const std::string& dir_name, const std::string& init_name)
    : fbb_(root_.path() + "/" + dir_name) {
  std::filesystem::create_directory(fbb_);
  write(init_name, dos(init_srv("C:\\FBB\\", "C:\\FBB\\")));
}

void station::write(const std::string& name, const std::string& bytes) const {
  test_support::write_file(path(name), bytes);
}

// Keeps that one name only: a station made with another `init_name` loses its configuration here.
void station::clear_but_init_srv() const {
  for (const auto& entry : std::filesystem::directory_iterator(fbb_))
    if (entry.path().filename() != "INIT.SRV") std::filesystem::remove_all(entry.path());
}

std::string station::read(const std::string& name) const {
  return test_support::read_file(path(name));
}

run_result station::run(const run_options& options) const {
  // The root directory, not the station directory, is passed as drive C, so C:\FBB is looked up
  // beneath it.
  return run_program(reachable_program(), options, path("vaskel"), fbb_, root_.path());
}

run_result station::run_with(std::vector<std::string> args) const {
  run_options options;
  options.args = std::move(args);
  return run(options);
}

std::string run_header(bool sort, const std::string& report_path) {
  // The banner: a box of code page 437 blocks, 45 columns wide, then an empty line.
  const std::string banner = "\n\xDB" + std::string(43, '\xDF') +
                             "\xDB\n"
                             "\xDB     - Manutenzione HROUTE per FBB -       \xDB\n"
                             "\xDB" +
                             std::string(14, ' ') + "v1.6" + std::string(25, ' ') + "\xDB\n\xDB" +
                             std::string(43, '\xDC') + "\xDB\n\n";
  return banner + (sort ? "\nOrdinamento record attivato" : "\n/S per ordinamento record") +
         "\nVASKEL v 1.6 Manutenzione hroute\nFile di report: " + report_path + "\n";
}

// `discarded` includes the duplicates: totals of 6, 2 and 1 show 4 valid out of 6. The line ends
// in a carriage return, so the next one overwrites it on a screen.
std::string progress(long total, long discarded, long duplicates) {
  char line[160];
  std::snprintf(line, sizeof line, "Record validi: %9ld su: %-9ld   scartati: %-5ld  doppi %ld\r",
                total - discarded, total, discarded, duplicates);
  return line;
}

// 'k' is a record kept, 'd' a duplicate, which counts as discarded too, and any other letter is
// discarded only. "kxd" gives 3 in total, 2 discarded, 1 duplicate.
tally count(std::string_view verdicts) {
  tally t;
  for (const char verdict : verdicts) {
    ++t.total;
    if (verdict != 'k') ++t.discarded;
    if (verdict == 'd') ++t.duplicates;
  }
  return t;
}

std::string pass_progress(std::string_view verdicts) {
  std::string lines;
  tally before;
  for (const char verdict : verdicts) {
    // Each line already counts the record at hand in the total, but not yet its verdict. "kxk"
    // gives totals and discards of 1/0, 2/0 and 3/1, then 3/1 again as the final counts.
    lines += progress(before.total + 1, before.discarded, before.duplicates);
    const tally one = count(std::string_view(&verdict, 1));
    before.total += one.total;
    before.discarded += one.discarded;
    before.duplicates += one.duplicates;
  }
  // A pass that read to the end shows its final counts once more.
  return lines + progress(before.total, before.discarded, before.duplicates);
}

// The record lines follow one another with no line end or carriage return between them, and the
// number is padded to 7 places. For 0 records only the closing "  ok." follows the renaming.
std::string rename_and_write(long records, const std::string& route_path,
                             const std::string& backup_path) {
  std::string text = "\nRinomino " + route_path + " in " + backup_path + "  ok.\n";
  char line[256];
  for (long number = 1; number <= records; ++number) {
    std::snprintf(line, sizeof line, "Scrivo il record # %-7ld in %s", number, route_path.c_str());
    text += line;
  }
  return text + "  ok.";
}

std::string report_and_end(const std::string& report_path) {
  return "\nCreo il file di report " + report_path + "  ok.\n\nTerminato..";
}

// For runs without /S. `route_dir` must end in a backslash, since the file names are appended
// directly.
std::string complete_run(std::string_view verdicts, const std::string& route_dir,
                         const std::string& report_path) {
  long records = 0;
  for (const char verdict : verdicts) records += verdict == 'k';
  return run_header(false, report_path) + pass_progress(verdicts) +
         rename_and_write(records, route_dir + "HROUTE.SYS", route_dir + "HROUTE.OLD") +
         report_and_end(report_path);
}

std::string count_in_report(const std::string& report, const std::string& label) {
  const size_t at = report.find(label);
  if (at == std::string::npos) return "<none>";
  const size_t start = at + label.size();
  // The last count has no line end after it: `find` then gives `npos`, and the huge length makes
  // `substr` take all that is left.
  return report.substr(start, report.find('\r', start) - start);
}

std::string report_bytes(const tally& counts, const std::string& stamp) {
  return dos("\nVASKEL v 1.6 Manutenzione hroute\n\n" + stamp + "\nNumero record : " +
             std::to_string(counts.total) + "\nRecord validi : " + std::to_string(counts.valid()) +
             "\nRecord nulli  : " + std::to_string(counts.discarded) +
             "\nRecord doppi  : " + std::to_string(counts.duplicates));
}

// The timestamp is cut out of the report, checked for shape and against every second of the run,
// then used to rebuild the whole report for a comparison byte by byte. With `utc_offset`, in
// seconds, the local time zone is left out: 3600 means one hour ahead of UTC.
testing::AssertionResult is_report(const std::string& report, const tally& counts,
                                   const run_result& run, std::optional<long> utc_offset) {
  const std::string lead = dos("\nVASKEL v 1.6 Manutenzione hroute\n\n");
  const size_t stamp_end = report.find('\r', lead.size());
  if (!report.starts_with(lead) || stamp_end == std::string::npos)
    return testing::AssertionFailure() << "not a report: " << testing::PrintToString(report);
  const std::string stamp = report.substr(lead.size(), stamp_end - lead.size());
  if (!has_stamp_shape(stamp))
    return testing::AssertionFailure()
           << "timestamp " << testing::PrintToString(stamp) << " is not dd/mm/yyyy ore hh.mm.ss";
  bool in_window = false;
  std::string window;
  // Both ends count: a run from second 100 to 102 allows three timestamps.
  for (std::time_t second = run.started; second <= run.ended; ++second) {
    std::tm when{};
    if (utc_offset) {
      const std::time_t shifted = second + *utc_offset;
      gmtime_r(&shifted, &when);
    } else {
      localtime_r(&second, &when);
    }
    char text[80];
    std::strftime(text, sizeof text, "%d/%m/%Y ore %H.%M.%S", &when);
    in_window = in_window || stamp == text;
    window += std::string(window.empty() ? "" : ", ") + text;
  }
  if (!in_window)
    return testing::AssertionFailure()
           << "timestamp " << stamp << " lies outside the run: " << window;
  if (report != report_bytes(counts, stamp))
    return testing::AssertionFailure() << testing::PrintToString(report) << "\n  differs from\n"
                                       << testing::PrintToString(report_bytes(counts, stamp));
  return testing::AssertionSuccess();
}

std::string after_log_line(const std::string& out) {
  const size_t end = out.find('\n');
  // Output without any line end gives an empty string, not the line itself.
  return end == std::string::npos ? std::string() : out.substr(end + 1);
}

testing::AssertionResult starts_log(const std::string& out, const run_result& run,
                                    const std::string& config) {
  const std::string line = out.substr(0, out.find('\n'));
  std::string window;
  for (std::time_t second = run.started; second <= run.ended; ++second) {
    std::tm when{};
    localtime_r(&second, &when);
    char stamp[40];
    std::string text(stamp, std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S%z", &when));
    // `%z` writes the offset as +0100; a colon before the last two digits makes it +01:00.
    text.insert(text.size() - 2, ":");
    text += " vaskel 1.6 " + config;
    if (line == text) return testing::AssertionSuccess();
    window += "\n  " + text;
  }
  return testing::AssertionFailure()
         << "first line " << testing::PrintToString(line) << " is none of" << window;
}

held_lock::held_lock(const std::string& dir)
    : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  // Without waiting, so a lock held elsewhere fails the test at once and does not hang it. A
  // failed open shows here too, as `flock` refuses the descriptor -1.
  EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
}

held_lock::~held_lock() {
  // Closing releases the lock. Close-on-exec matters for this: a program started meanwhile would
  // otherwise share the open directory and keep it locked.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace e2e
