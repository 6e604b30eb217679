#include "e2e/station.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "maintenance/run_driver.h"

namespace e2e {

namespace {

// The checker the program runs under, split into words; empty for none.
std::vector<std::string> checker_words(const run_options& options, const std::string& argv0) {
  const char* checker = std::getenv("VASKEL_TEST_VALGRIND");
  if (checker == nullptr || *checker == '\0') return {};
  if (options.file_size_limit >= 0 || options.address_space_limit >= 0) return {};
  if (argv0.find('/') == std::string::npos || test_support::file_exists(argv0)) return {};
  std::vector<std::string> words;
  std::istringstream in(checker);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

}  // namespace

run_result run_program(const std::string& binary, const run_options& options,
                       const std::string& default_argv0, const std::string& default_cwd,
                       const std::string& drive_c) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  const std::string argv0 = options.argv0.empty() ? default_argv0 : options.argv0;
  const std::string cwd = options.cwd.empty() ? default_cwd : options.cwd;
  std::vector<std::string> words = checker_words(options, argv0);
  const bool checked = !words.empty();
  if (checked) {
    // The checker starts the program through a link at argument 0, which the program's
    // own path then names.
    std::filesystem::create_symlink(std::filesystem::absolute(binary), argv0);
  }
  words.push_back(argv0);
  words.insert(words.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    const int null_fd = ::open("/dev/null", O_RDONLY);
    ::dup2(null_fd, STDIN_FILENO);
    if (::chdir(cwd.c_str()) != 0) ::_exit(120);
    ::setenv("VASKEL_DRIVE_C", drive_c.c_str(), 1);
    for (const auto& [name, value] : options.env) ::setenv(name.c_str(), value.c_str(), 1);
    if (options.file_size_limit >= 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                         static_cast<rlim_t>(options.file_size_limit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.address_space_limit >= 0) {
      const rlimit limit{static_cast<rlim_t>(options.address_space_limit),
                         static_cast<rlim_t>(options.address_space_limit)};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    if (checked)
      ::execvp(argv[0], argv.data());
    else
      ::execv(binary.c_str(), argv.data());
    ::_exit(121);
  }
  ::close(pipe_fds[1]);
  run_result result;
  char buffer[65536];
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::microseconds(options.kill_after_us);
  bool killed = options.kill_after_us < 0;
  for (;;) {
    if (!killed) {
      const long left_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               deadline - std::chrono::steady_clock::now())
                               .count();
      pollfd ready{pipe_fds[0], POLLIN, 0};
      const timespec wait{left_ns / 1'000'000'000, left_ns % 1'000'000'000};
      if (left_ns <= 0 || ::ppoll(&ready, 1, &wait, nullptr) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
          ::kill(child, SIGKILL);
          killed = true;
        }
        continue;
      }
    }
    const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.out.append(buffer, static_cast<size_t>(n));
  }
  ::close(pipe_fds[0]);
  int wait_status = 0;
  ::waitpid(child, &wait_status, 0);
  if (checked) std::filesystem::remove(argv0);
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  return result;
}

std::string dos(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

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

station::station() : fbb_(root_.path() + "/FBB") {
  std::filesystem::create_directory(fbb_);
  write("INIT.SRV", dos(init_srv("C:\\FBB\\", "C:\\FBB\\")));
}

void station::write(const std::string& name, const std::string& bytes) const {
  test_support::write_file(path(name), bytes);
}

std::string station::read(const std::string& name) const {
  return test_support::read_file(path(name));
}

run_result station::run(const run_options& options) const {
  return run_program(VASKEL_BINARY, options, path("vaskel"), fbb_, root_.path());
}

run_result station::run_with(std::vector<std::string> args) const {
  run_options options;
  options.args = std::move(args);
  return run(options);
}

std::string run_header(bool sort, const std::string& report_path) {
  return std::string(maintenance::banner()) + "\n" +
         (sort ? "\nOrdinamento record attivato" : "\n/S per ordinamento record") +
         "\nVASKEL v 1.6 Manutenzione hroute\nFile di report: " + report_path + "\n";
}

std::string progress(long total, long discarded, long duplicates) {
  char line[160];
  std::snprintf(line, sizeof line, "Record validi: %9ld su: %-9ld   scartati: %-5ld  doppi %ld\r",
                total - discarded, total, discarded, duplicates);
  return line;
}

}  // namespace e2e
