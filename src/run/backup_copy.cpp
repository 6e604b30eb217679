#include "run/backup_copy.h"

#include <cerrno>
#include <memory>

#include "platform/replacement.h"

namespace run {

namespace {
constexpr size_t kCopyBlock = 1 << 20;
}  // namespace

base::status copy_backup(const platform::file_handle& route, const std::string& route_host,
                         platform::dir_ref backup_dir, bool backup_locked,
                         const std::string& backup_host, platform::disk& d) {
  // HROUTE.OLD must not be replaced: the old backup was deleted, and anything at its name now
  // was put there since.
  platform::replacement fresh = platform::replacement::beside(
      d, backup_dir, platform::base_name(backup_host), platform::owner_of(route), 0600,
      {.naming =
           backup_locked ? platform::temp_naming::fixed_new : platform::temp_naming::random_locked,
       .take = platform::taking::never_replacing,
       .only_while_named = true});
  const std::string fresh_host = platform::sibling_path(backup_host, fresh.temp_name());
  if (const platform::replace_outcome made = fresh.made(); !made)
    return base::failure{{}, fresh_host, made.error};
  const platform::file_handle copy = fresh.take_file();

  const auto block = std::make_unique_for_overwrite<char[]>(kCopyBlock);
  for (int64_t offset = 0;;) {
    const ptrdiff_t n = platform::read_some_at(d, route, block.get(), kCopyBlock, offset);
    if (n < 0) return base::failure{{}, route_host, errno};
    if (n == 0) break;
    if (const platform::sys_result r =
            platform::write_all(d, copy, block.get(), static_cast<size_t>(n));
        !r)
      return base::failure{{}, fresh_host, r.error};
    offset += n;
  }
  if (const platform::sys_result r = platform::sync_file(d, copy); !r)
    return base::failure{{}, fresh_host, r.error};
  if (const platform::replace_outcome placed = fresh.commit(); !placed) {
    if (placed.step == platform::replace_step::syncing_directory)
      return base::failure{{}, platform::parent_directory(backup_host), placed.error};
    return base::failure{{}, backup_host, placed.error};
  }
  return base::done{};
}

}  // namespace run
