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

// The kind the directory gives; a file system that gives none is asked about the name itself,
// one operation of the fault seam. A name gone since the directory was read is `other`, as
// nothing the run acts on; a look that fails otherwise fails the listing with the system's
// answer, rather than pass a file off as something else.
sys_result kind_of(disk& d, DIR* dir, const struct dirent& entry, entry_kind& kind) {
  switch (entry.d_type) {
    case DT_REG:
      kind = entry_kind::regular;
      return {};
    case DT_LNK:
      kind = entry_kind::symbolic_link;
      return {};
    case DT_DIR:
      kind = entry_kind::directory;
      return {};
    case DT_UNKNOWN:
      break;
    default:
      kind = entry_kind::other;
      return {};
  }
  if (injected_fault(d)) return sys_result{errno};
  struct stat st;
  if (d.sys.fstatat(::dirfd(dir), entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return sys_result{errno};
    kind = entry_kind::other;
    return {};
  }
  kind = kind_of_mode(st.st_mode);
  return {};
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
    entry_kind kind = entry_kind::other;
    if (const sys_result known = kind_of(d, dir.get(), *entry, kind); !known) return known;
    entries.push_back({entry->d_name, kind});
  }
}

}  // namespace platform
