#include "platform/link_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/disk.h"

namespace platform {

namespace {
// As many links as the kernel follows in one path.
constexpr int kMostLinks = 40;
// The longest path the kernel takes, with room to see that a link's text is longer.
constexpr size_t kLongestPath = 4096;
}  // namespace

link_target final_target(const std::string& path) {
  link_target found{path};
  for (int links = 0;; ++links) {
    struct stat st;
    if (::lstat(found.path.c_str(), &st) != 0) return found;
    if (!S_ISLNK(st.st_mode)) {
      found.id = file_id{st.st_dev, st.st_ino};
      return found;
    }
    if (links == kMostLinks) return {path, ELOOP};
    std::string target(kLongestPath, '\0');
    const ssize_t n = ::readlink(found.path.c_str(), target.data(), target.size());
    if (n < 0) return {path, errno};
    if (static_cast<size_t>(n) == target.size()) return {path, ENAMETOOLONG};
    target.resize(static_cast<size_t>(n));
    if (!target.starts_with('/')) target = parent_directory(found.path) + "/" + target;
    found.path = std::move(target);
  }
}

link_target real_directory(const std::string& path) {
  const std::string directory = parent_directory(path);
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(directory.c_str(), nullptr),
                                                         &std::free);
  if (real == nullptr) return {directory, errno};
  return {real.get()};
}

}  // namespace platform
