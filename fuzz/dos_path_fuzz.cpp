// DOS path split and join, and the host path of a DOS path, on any bytes: joining the parts
// of a split path gives the path back without its leading blanks, the parts have the shape
// their names say, and the host path never fails.
#include <cstdint>
#include <string>

#include "base/letter_fold.h"
#include "dostext/dos_path.h"
#include "dostext/host_path.h"
#include "fuzz_support.h"

namespace {
bool is_separator(char c) {
  return c == '\\' || c == '/';
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string drive_c = [] {
    const std::string dir = fuzz::scratch_directory();
    ::setenv("VASKEL_DRIVE_C", dir.c_str(), 1);
    return dir;
  }();
  const std::string path(reinterpret_cast<const char*>(data), size);
  const dostext::dos_path_parts parts = dostext::split_path(path);
  const size_t first = path.find_first_not_of(' ');
  const std::string unblanked = first == std::string::npos ? "" : path.substr(first);
  fuzz::expect(dostext::join_path(parts) == unblanked, "join of the split differs");
  fuzz::expect(parts.drive.size() <= 1, "drive");
  fuzz::expect(parts.directory.empty() || is_separator(parts.directory.back()), "directory");
  for (const char c : parts.name + parts.extension)
    fuzz::expect(!is_separator(c), "separator after the directory");
  fuzz::expect(parts.extension.empty() || parts.extension[0] == '.', "extension");

  const std::string upper = dostext::upper_cased(path);
  fuzz::expect(upper.size() == path.size(), "upper-casing changed the length");
  for (size_t i = 0; i < path.size(); ++i)
    fuzz::expect(upper[i] == static_cast<char>(base::fold_letter(path[i])), "upper-casing");

  // The host path looks only at directory entries; a NUL ends what the system can see.
  if (path.find('\0') == std::string::npos && size < 512) {
    static const platform::drive_directories drives = platform::read_environment().drives;
    platform::disk d;
    const std::string host = dostext::host_path(d, drives, path);
    fuzz::expect(!host.empty(), "empty host path");
  }
  return 0;
}
