// The file a name finally stands for, when the name is a symbolic link (or a chain of them):
// a station may keep its route file elsewhere and link it in.
#pragma once

#include <string>

#include "platform/disk.h"

namespace platform {

/// The final target of `path`, or the system's answer when it cannot be had; and which file
/// the final name stood for as it was looked at (all zero where nothing stood there), so that
/// the file opened later can be checked to be that one.
struct link_target {
  std::string path;
  int error = 0;
  file_id id = {};
};

/// `path` itself when it is no symbolic link (or names nothing); otherwise the target of
/// the link, followed again while it is a link, a relative target taken from the directory
/// of the link that holds it. The directories on the way are left as they are written.
/// Fails with ELOOP after 40 links, and with the system's answer when a link cannot be read.
link_target final_target(const std::string& path);

/// The directory holding `path`, with every link on the way followed and every "." and ".."
/// taken: the path by which `open_directory_no_links` later opens that very directory, or the
/// system's answer (a directory missing, or one that cannot be searched).
link_target real_directory(const std::string& path);

}  // namespace platform
