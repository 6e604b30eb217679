/*
 * Sets up and puts back the surroundings a test runs in, and turns files and directories into
 * strings that can be compared. The guards do their work in the constructor and undo it in the
 * destructor, so nested guards unwind in reverse order. Their destructors pass over errors, so
 * cleaning up does not hide a test's own result. The functions that take a disk replace single
 * entries of its call table, so they must run before the code under test uses that disk.
 */
#include "test_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace test_support {

scratch_dir::scratch_dir() {
  // mkdtemp overwrites the six X's in place, so it needs a writable string, which afterwards holds
  // the real name.
  std::string pattern = (std::filesystem::temp_directory_path() / "vaskel-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

scratch_dir::~scratch_dir() {
  std::error_code ignored;
  // Tests may leave directories without write permission behind. A symbolic link is passed
  // by: what it points to may lie outside and is never changed.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
    if (!it->is_symlink(ignored))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
  // Deleting an entry needs write permission on its directory, so this comes after the loop. The
  // loop opens up each directory before the iterator's next step enters it.
  std::filesystem::remove_all(path_, ignored);
}

cwd_guard::cwd_guard(const std::string& dir) : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(dir);
}

cwd_guard::~cwd_guard() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

env_guard::env_guard(const std::string& name, const char* value) : name_(name) {
  // The pointer leads into the environment, which setenv may change, so the old value is copied
  // before anything is set.
  const char* previous = std::getenv(name.c_str());
  was_set_ = previous != nullptr;
  if (was_set_) previous_ = previous;
  if (value != nullptr) {
    ::setenv(name.c_str(), value, 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

env_guard::~env_guard() {
  if (was_set_) {
    ::setenv(name_.c_str(), previous_.c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

other_file_system_dir::other_file_system_dir(const std::string& here) {
  struct stat local, shm;
  if (::stat(here.c_str(), &local) != 0 || ::stat("/dev/shm", &shm) != 0) return;
  // Equal device numbers mean one file system; path_ then stays empty and the destructor removes
  // nothing.
  if (local.st_dev == shm.st_dev) return;
  std::string pattern = "/dev/shm/vaskel-test-XXXXXX";
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

other_file_system_dir::~other_file_system_dir() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string dos(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (const char c : text) {
    // Existing CRs are not looked at: "a\r\n" becomes "a\r\r\n", so the input should have bare
    // LFs.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

std::string first_difference(const std::string& got, const std::string& want) {
  if (got == want) return "";
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  // Up to 40 bytes of context come before the difference: at 100 the excerpt covers bytes 60 to
  // 139. As `from` never passes the end of either text, substr cannot throw, even when one text is
  // a prefix of the other.
  const size_t from = at < 40 ? 0 : at - 40;
  return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size()) +
         ", first difference at " + std::to_string(at) + ": got \"" + got.substr(from, 80) +
         "\" want \"" + want.substr(from, 80) + "\"";
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool file_exists(const std::string& path) {
  std::error_code ignored;
  // The link itself is examined, so a dangling symbolic link counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

std::string list_dir(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order; sorting makes listings comparable.
  std::sort(names.begin(), names.end());
  std::string listing;
  for (const auto& name : names) listing += (listing.empty() ? "" : " ") + name;
  return listing;
}

std::string snapshot(const std::string& dir) {
  std::string out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    out += entry.path().string() + "\n";
    // A link that leads nowhere, or round too many links, holds no bytes to show.
    std::error_code unreadable;
    if (entry.is_regular_file(unreadable)) out += read_file(entry.path().string()) + "\n";
  }
  return out;
}

std::string first_out_of_order(const std::vector<std::string>& shown,
                               const std::vector<std::string>& all) {
  size_t at = 0;
  for (const std::string& state : shown) {
    while (at < all.size() && all[at] != state) ++at;
    // `at` stays on the match: with all A B C, shown A C passes, while C A yields A.
    if (at == all.size()) return state;
  }
  return {};
}

void refuse_links(platform::disk& d, int error) {
  // The error is a template argument, fixed at compile time, so each one needs its own case.
  switch (error) {
    case 0:
      return;
    case EPERM:
      d.sys.linkat = platform::refused_linkat<EPERM>;
      return;
    case EOPNOTSUPP:
      d.sys.linkat = platform::refused_linkat<EOPNOTSUPP>;
      return;
    case EMLINK:
      d.sys.linkat = platform::refused_linkat<EMLINK>;
      return;
    default:
      std::abort();  // a refusal no test has asked for yet
  }
}

void refuse_renames_without_replacing(platform::disk& d, bool refused) {
  if (refused) d.sys.renameat2 = platform::refused_renameat2<EINVAL>;
}

std::string said(const platform::look_answer& a) {
  // `yes` is read only once the look is known to have succeeded.
  if (!a.looked()) return std::strerror(a.error);
  return a.yes ? "yes" : "no";
}

}  // namespace test_support
