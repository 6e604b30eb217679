/*
 * Turns DOS paths into host paths one component at a time, each looked up in the directory built
 * so far, so that letter case need not match the disk. It also finds the path the program was
 * started from. Nothing here reports an error: what cannot be found is kept as written, and the
 * caller meets the failure when it uses the path.
 */
#include "textio/host_path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "textio/dos_path.h"

namespace textio {

namespace {

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

bool equal_folded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (fold_letter(static_cast<unsigned char>(a[i])) !=
        fold_letter(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string appended(const std::string& base, std::string_view component) {
  // An empty base stands for the current directory; adding no slash keeps a relative path
  // relative.
  if (base.empty()) return std::string(component);
  if (base.back() == '/') return base + std::string(component);
  return base + "/" + std::string(component);
}

bool exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling symbolic link still counts as an existing entry.
  return ::lstat(path.c_str(), &st) == 0;
}

// The entry of `directory` that equals `component` with letter case ignored: the first in
// byte order when several do, or the component as written when none does.
std::string matching_entry(const std::string& directory, std::string_view component) {
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return std::string(component);
  std::string best;
  bool found = false;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (!equal_folded(name, component)) continue;
    // readdir promises no order; keeping the smallest name makes the result the same each time,
    // "FBB" before "fbb".
    if (!found || name < best) best.assign(name);
    found = true;
  }
  ::closedir(dir);
  return found ? best : std::string(component);
}

}  // namespace

std::string host_path(std::string_view dos_path) {
  std::string base;
  if (dos_path.size() >= 2 && dos_path[1] == ':' &&
      fold_letter(static_cast<unsigned char>(dos_path[0])) >= 'A' &&
      fold_letter(static_cast<unsigned char>(dos_path[0])) <= 'Z') {
    const std::string variable =
        std::string("VASKEL_DRIVE_") + static_cast<char>(fold_letter(dos_path[0]));
    const char* mapped = std::getenv(variable.c_str());
    // With VASKEL_DRIVE_C set to /srv, "c:\fbb" starts from /srv and gives /srv/FBB if only that
    // entry exists. "C:fbb" gives the same, as no current directory is kept per drive.
    base = (mapped != nullptr && *mapped != '\0') ? mapped : "/";
    dos_path.remove_prefix(2);
  } else if (!dos_path.empty() && is_separator(dos_path.front())) {
    base = "/";
  }
  size_t i = 0;
  while (i < dos_path.size()) {
    while (i < dos_path.size() && is_separator(dos_path[i])) ++i;
    size_t end = i;
    while (end < dos_path.size() && !is_separator(dos_path[end])) ++end;
    if (end == i) break;
    const std::string_view component = dos_path.substr(i, end - i);
    std::string candidate = appended(base, component);
    // An exact match wins, so the directory is scanned only when the name as written is missing.
    if (component != "." && component != ".." && !exists(candidate))
      candidate = appended(base, matching_entry(base, component));
    base = std::move(candidate);
    i = end;
  }
  return base.empty() ? "." : base;
}

std::string program_path(int argc, char** argv) {
  if (argc > 0 && argv[0] != nullptr && std::string_view(argv[0]).find('/') != std::string::npos)
    return argv[0];
  std::vector<char> target(4096);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", target.data(), target.size());
    if (n < 0) return argc > 0 && argv[0] != nullptr ? argv[0] : "";
    // readlink cuts a long target silently and adds no terminator. A result that fills the buffer
    // may be cut, so 4096 bytes returned means another try with 8192.
    if (static_cast<size_t>(n) < target.size()) return std::string(target.data(), n);
    target.resize(target.size() * 2);
  }
}

}  // namespace textio
