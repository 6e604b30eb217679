#include "platform/dir_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace platform {

namespace {

entry_kind kind_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return entry_kind::regular;
  if (S_ISLNK(mode)) return entry_kind::symbolic_link;
  if (S_ISDIR(mode)) return entry_kind::directory;
  return entry_kind::other;
}

// The kind the directory gives; a file system that gives none is asked about the name itself.
entry_kind kind_of(const system_calls& sys, DIR* dir, const struct dirent& entry) {
  switch (entry.d_type) {
    case DT_REG:
      return entry_kind::regular;
    case DT_LNK:
      return entry_kind::symbolic_link;
    case DT_DIR:
      return entry_kind::directory;
    case DT_UNKNOWN:
      break;
    default:
      return entry_kind::other;
  }
  struct stat st;
  if (sys.fstatat(::dirfd(dir), entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
    return entry_kind::other;
  return kind_of_mode(st.st_mode);
}

struct dir_closer {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

sys_result list_directory(disk& d, const std::string& host_dir, std::vector<dir_entry>& entries) {
  return list_directory_at(d, nullptr, host_dir, entries);
}

sys_result list_directory_at(disk& d, dir_ref in, const std::string& name,
                             std::vector<dir_entry>& entries) {
  file_handle opened = open_directory_at(d, in, name);
  if (!opened.valid()) return sys_result{opened.error()};
  if (injected_fault(d)) return sys_result{errno};
  const std::unique_ptr<DIR, dir_closer> dir(d.sys.fdopendir(opened.fd()));
  if (dir == nullptr) return sys_result{errno};
  opened.release();  // the directory stream owns it now
  for (;;) {
    errno = 0;
    const struct dirent* entry = d.sys.readdir(dir.get());
    if (entry == nullptr) return sys_result{errno};
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    entries.push_back({entry->d_name, kind_of(d.sys, dir.get(), *entry)});
  }
}

}  // namespace platform
