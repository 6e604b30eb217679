// The names in a directory and what stands at each, as the directory itself says: a symbolic
// link is a link, never what it points to.
#pragma once

#include <string>
#include <vector>

#include "platform/disk.h"

namespace platform {

enum class entry_kind { regular, symbolic_link, directory, other };

struct dir_entry {
  std::string name;
  entry_kind kind = entry_kind::other;
};

/// The entries of the directory at `host_dir`, without "." and "..", in the directory's own
/// order. Two operations of the fault seam, opening the directory and reading its entries, and
/// one more for each name whose kind the directory does not give, looked at itself: a look that
/// fails fails the listing (a name gone since is `other`). A listing that fails keeps the
/// entries read before the failure.
sys_result list_directory(disk& d, const std::string& host_dir, std::vector<dir_entry>& entries);
/// `list_directory` of the directory `name` in `dir` ("." for `dir` itself).
sys_result list_directory_at(disk& d, dir_ref dir, const std::string& name,
                             std::vector<dir_entry>& entries);

}  // namespace platform
