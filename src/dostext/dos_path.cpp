/*
 * Takes DOS path text apart and puts it together by scanning characters, without looking at a
 * disk. split_path peels off blanks, drive and directory in that order, then cuts what is left at
 * its last dot. Joining its result gives the same text back, less the leading blanks.
 */
#include "dostext/dos_path.h"
#include "base/letter_fold.h"

namespace dostext {

namespace {
bool is_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
}  // namespace

dos_path_parts split_path(std::string_view path) {
  dos_path_parts parts;
  while (!path.empty() && path.front() == ' ') path.remove_prefix(1);
  if (path.size() >= 2 && is_letter(path[0]) && path[1] == ':') {
    parts.drive.assign(1, path[0]);
    path.remove_prefix(2);
  }
  size_t last_separator = std::string_view::npos;
  for (size_t i = 0; i < path.size(); ++i)
    if (is_separator(path[i])) last_separator = i;
  if (last_separator != std::string_view::npos) {
    parts.directory.assign(path.substr(0, last_separator + 1));
    path.remove_prefix(last_separator + 1);
  }
  // The directory is already gone, so the dot in \FBB.D\NAME does not start an extension.
  const size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) {
    parts.name.assign(path);
  } else {
    parts.name.assign(path.substr(0, dot));
    parts.extension.assign(path.substr(dot));
  }
  return parts;
}

std::string join_path(const dos_path_parts& parts) {
  std::string path;
  if (!parts.drive.empty()) path += parts.drive + ":";
  if (!parts.directory.empty()) {
    path += parts.directory;
    if (!is_separator(path.back())) path += '\\';
  }
  path += parts.name;
  if (!parts.extension.empty()) {
    if (parts.extension.front() != '.') path += '.';
    path += parts.extension;
  }
  return path;
}

std::string upper_cased(std::string_view text) {
  std::string result(text);
  // Without the cast to unsigned char, bytes from 0x80 up would be negative where char is signed.
  for (char& c : result) c = static_cast<char>(base::fold_letter(static_cast<unsigned char>(c)));
  return result;
}

}  // namespace dostext
