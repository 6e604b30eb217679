// DOS path text: an optional drive letter with a colon, directories separated by
// backslashes (or slashes), a name and an extension.
#pragma once

#include <string>
#include <string_view>

namespace dostext {

struct dos_path_parts {
  std::string drive;      // the drive letter alone, or empty
  std::string directory;  // up to and including the last separator
  std::string name;
  std::string extension;  // from the last dot of the final component
};

/// Splits a path, skipping leading blanks.
dos_path_parts split_path(std::string_view path);

/// Joins the parts: the drive gets its colon, a non-empty directory its final backslash,
/// the extension its leading dot.
std::string join_path(const dos_path_parts& parts);

/// Upper-cases a to z; every other byte stays.
std::string upper_cased(std::string_view text);

/// A directory separator: a backslash, or a slash.
inline constexpr bool is_separator(char c) {
  return c == '\\' || c == '/';
}

}  // namespace dostext
