#include "dostext/host_path.h"

#include <vector>

#include "base/letter_fold.h"
#include "dostext/dos_path.h"
#include "platform/dir_entries.h"

namespace dostext {

namespace {

std::string appended(const std::string& base, std::string_view component) {
  if (base.empty()) return std::string(component);
  if (base.back() == '/') return base + std::string(component);
  return base + "/" + std::string(component);
}

bool exists(platform::disk& d, const std::string& path) {
  return static_cast<bool>(platform::look_at(d, path));
}

// The entry of `directory` that equals `component` with letter case ignored: the first in
// byte order when several do, or the component as written when none does. Of a listing that
// fails, the entries read before the failure count.
std::string matching_entry(platform::disk& d, const std::string& directory,
                           std::string_view component) {
  std::vector<platform::dir_entry> entries;
  platform::list_directory(d, directory.empty() ? "." : directory, entries);
  const std::string* best = nullptr;
  for (const platform::dir_entry& entry : entries)
    if (base::equal_folded(entry.name, component) && (best == nullptr || entry.name < *best))
      best = &entry.name;
  return best != nullptr ? *best : std::string(component);
}

// The drive letter a DOS path begins with (upper case), or '\0'.
char drive_of(std::string_view dos_path) {
  if (dos_path.size() < 2 || dos_path[1] != ':') return '\0';
  const char letter = static_cast<char>(base::fold_letter(static_cast<unsigned char>(dos_path[0])));
  return letter >= 'A' && letter <= 'Z' ? letter : '\0';
}

// The directory the drive's variable names, or nullptr when it is unset or empty.
const std::string* drive_directory(const platform::drive_directories& drives, char letter) {
  const std::string& mapped = drives[static_cast<size_t>(letter - 'A')];
  return mapped.empty() ? nullptr : &mapped;
}

}  // namespace

char unmapped_drive(const platform::drive_directories& drives, std::string_view dos_path) {
  const char letter = drive_of(dos_path);
  return letter != '\0' && drive_directory(drives, letter) == nullptr ? letter : '\0';
}

std::string host_path(platform::disk& d, const platform::drive_directories& drives,
                      std::string_view dos_path) {
  std::string base;
  if (const char letter = drive_of(dos_path); letter != '\0') {
    const std::string* mapped = drive_directory(drives, letter);
    base = mapped != nullptr ? *mapped : "/";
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
    if (component != "." && component != ".." && !exists(d, candidate))
      candidate = appended(base, matching_entry(d, base, component));
    base = std::move(candidate);
    i = end;
  }
  return base.empty() ? "." : base;
}

std::string entry_named(platform::disk& d, const std::string& directory, std::string_view name) {
  const std::string written = appended(directory, name);
  if (exists(d, written)) return written;
  return appended(directory, matching_entry(d, directory, name));
}

}  // namespace dostext
