#include "platform/temp_beside.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/dir_entries.h"
#include "platform/kept_files.h"

namespace platform {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kRandomLetters = 6;
// Names tried before giving up, each taken already (or taken from us before it was locked).
constexpr int kTries = 100;

// A seed from the kernel, or, where it cannot give one, from the clock and process number.
uint64_t random_seed() {
  uint64_t seed = 0;
  if (::getrandom(&seed, sizeof seed, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof seed))
    return seed;
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
         (static_cast<uint64_t>(::getpid()) << 40);
}

// SplitMix64: each call a new well-mixed number.
uint64_t next_random(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int at(dir_ref dir) {
  return dir == nullptr ? AT_FDCWD : dir->fd();
}

// Whether the open file is still the one at `path` in `dir` (not deleted or replaced
// meanwhile), or the system's answer when it could not look. Nothing at the name is a no.
look_answer still_named(disk& d, const file_handle& f, dir_ref dir, const std::string& path) {
  struct stat opened;
  struct stat named;
  if (injected_fault(d) || d.sys.fstat(f.fd(), &opened) != 0) return look_answer{.error = errno};
  if (d.sys.fstatat(at(dir), path.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? look_answer{} : look_answer{.error = errno};
  return look_answer{.yes = same_file(opened, named)};
}

int lock_without_waiting(disk& d, int fd) {
  if (injected_fault(d)) return -1;
  int locked;
  do {
    locked = d.sys.flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  return locked;
}

}  // namespace

std::string random_letters() {
  // Seeded anew each time, so that processes forked from one another never share names.
  uint64_t state = random_seed();
  std::string letters;
  uint64_t bits = next_random(state);
  for (size_t i = 0; i < kRandomLetters; ++i, bits /= sizeof kAlphabet - 1)
    letters += kAlphabet[bits % (sizeof kAlphabet - 1)];
  return letters;
}

temp_file create_temp_beside(disk& d, const std::string& path, mode_t mode) {
  return create_temp_at(d, nullptr, path, mode);
}

temp_file create_temp_at(disk& d, dir_ref dir, const std::string& path, mode_t mode) {
  uint64_t state = random_seed();
  for (int tries = 0; tries < kTries; ++tries) {
    temp_file made{path + ".%", {}, {}};
    uint64_t bits = next_random(state);
    for (size_t i = 0; i < kRandomLetters; ++i, bits /= sizeof kAlphabet - 1)
      made.path += kAlphabet[bits % (sizeof kAlphabet - 1)];
    made.file = create_exclusive_at(d, dir, made.path, mode);
    if (!made.file.valid()) {
      if (made.file.error() == EEXIST) continue;
      return temp_file{path, std::move(made.file), {}};
    }
    // Locked at once; a cleaner that locked it first, in between, deletes it: try another.
    if (lock_without_waiting(d, made.file.fd()) != 0) {
      if (errno == EWOULDBLOCK) continue;
      // A file system that cannot lock: the random name alone keeps it apart.
    } else if (const look_answer named = still_named(d, made.file, dir, made.path);
               !named.looked()) {
      // The file just made and locked, whose name could not be looked at again: it goes,
      // and another name is tried.
      remove_at(d, dir, made.path);
      continue;
    } else if (!named.yes) {
      continue;
    }
    made.hold = file_handle(d.sys.fcntl(made.file.fd(), F_DUPFD_CLOEXEC, 0));
    if (!made.hold.valid()) {
      const int error = made.hold.error();
      remove_at(d, dir, made.path);
      return temp_file{path, file_handle::failed(error), {}};
    }
    return made;
  }
  return temp_file{path, file_handle::failed(EEXIST), {}};
}

bool is_temp_name(const std::string& name, const std::string& base) {
  const std::string prefix = base + ".%";
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string_view rest = std::string_view(name).substr(prefix.size());
  bool digits_only = true;
  bool letters_and_digits = true;
  for (const char c : rest) {
    const bool digit = c >= '0' && c <= '9';
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    digits_only = digits_only && digit;
    letters_and_digits = letters_and_digits && (digit || letter);
  }
  return digits_only || (letters_and_digits && rest.size() == kRandomLetters);
}

void remove_dead_temps(disk& d, const std::string& path) {
  remove_dead_temps_at(d, nullptr, path);
}

void remove_dead_temps_at(disk& d, dir_ref dir, const std::string& path) {
  const bool bare = path.find('/') == std::string::npos;
  const std::string directory = parent_directory(path);
  const std::string base = base_name(path);
  std::vector<dir_entry> entries;
  if (!list_directory_at(d, dir, directory, entries)) return;
  for (const dir_entry& entry : entries) {
    if (!is_temp_name(entry.name, base)) continue;
    const std::string leftover = bare ? entry.name : directory + "/" + entry.name;
    struct stat named;
    // A name that cannot be looked at is left alone.
    if (injected_fault(d) ||
        d.sys.fstatat(at(dir), leftover.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
      continue;
    if (S_ISLNK(named.st_mode)) {
      remove_leftover_at(d, dir, leftover);
      continue;
    }
    if (!S_ISREG(named.st_mode)) continue;
    // Only the very file looked at: a link put there since is not followed, another file
    // not opened.
    const file_id looked_at{named.st_dev, named.st_ino};
    const file_handle f = open_regular_at(d, dir, leftover, &looked_at);
    if (!f.valid()) continue;
    // Locked, it is no live run's; still under its name, it is the file looked at.
    if (lock_without_waiting(d, f.fd()) == 0 && still_named(d, f, dir, leftover).yes)
      remove_leftover_at(d, dir, leftover);
  }
}

sys_result may_be_replaced(disk& d, const std::string& path) {
  return may_be_replaced_at(d, nullptr, path);
}

sys_result may_be_replaced_at(disk& d, dir_ref dir, const std::string& name) {
  if (injected_fault(d)) return sys_result{errno};
  struct stat st;
  if (d.sys.fstatat(at(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
    return {};
  return sys_result{EISDIR};
}

}  // namespace platform
