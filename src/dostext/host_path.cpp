#include "dostext/host_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>

#include "base/letter_fold.h"
#include "dostext/dos_path.h"

namespace dostext {

namespace {

bool equal_folded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (base::fold_letter(static_cast<unsigned char>(a[i])) !=
        base::fold_letter(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string appended(const std::string& base, std::string_view component) {
  if (base.empty()) return std::string(component);
  if (base.back() == '/') return base + std::string(component);
  return base + "/" + std::string(component);
}

bool exists(const std::string& path) {
  struct stat st;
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
    if (!found || name < best) best.assign(name);
    found = true;
  }
  ::closedir(dir);
  return found ? best : std::string(component);
}

// The drive letter a DOS path begins with (upper case), or '\0'.
char drive_of(std::string_view dos_path) {
  if (dos_path.size() < 2 || dos_path[1] != ':') return '\0';
  const char letter = static_cast<char>(base::fold_letter(static_cast<unsigned char>(dos_path[0])));
  return letter >= 'A' && letter <= 'Z' ? letter : '\0';
}

// The directory the drive's variable names, or nullptr when it is unset or empty.
const char* drive_directory(char letter) {
  const std::string variable = std::string("VASKEL_DRIVE_") + letter;
  const char* mapped = std::getenv(variable.c_str());
  return mapped != nullptr && *mapped != '\0' ? mapped : nullptr;
}

}  // namespace

char unmapped_drive(std::string_view dos_path) {
  const char letter = drive_of(dos_path);
  return letter != '\0' && drive_directory(letter) == nullptr ? letter : '\0';
}

std::string host_path(std::string_view dos_path) {
  std::string base;
  if (const char letter = drive_of(dos_path); letter != '\0') {
    const char* mapped = drive_directory(letter);
    base = mapped != nullptr ? mapped : "/";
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
    if (component != "." && component != ".." && !exists(candidate))
      candidate = appended(base, matching_entry(base, component));
    base = std::move(candidate);
    i = end;
  }
  return base.empty() ? "." : base;
}

std::string entry_named(const std::string& directory, std::string_view name) {
  const std::string written = appended(directory, name);
  if (exists(written)) return written;
  return appended(directory, matching_entry(directory, name));
}

}  // namespace dostext
