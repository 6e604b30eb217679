#include "run/backup_copy.h"

#include <cerrno>
#include <memory>

#include "linesort/place_result.h"

namespace run {

namespace {
constexpr size_t kCopyBlock = 1 << 20;
}  // namespace

base::status copy_backup(const platform::file_handle& route, const std::string& route_host,
                         const std::string& backup_host, platform::disk& d) {
  const std::string fresh = linesort::fresh_name(backup_host);
  platform::file_handle copy = platform::create_exclusive(d, fresh, 0600);
  if (!copy.valid()) return base::failure{{}, fresh, copy.error()};
  const auto abandon = [&](const std::string& host, int error) {
    copy = platform::file_handle();
    platform::remove_file(d, fresh);
    return base::failure{{}, host, error};
  };
  if (const platform::sys_result r = platform::apply_owner(copy, platform::owner_of(route)); !r)
    return abandon(fresh, r.error);

  const auto block = std::make_unique_for_overwrite<char[]>(kCopyBlock);
  for (int64_t offset = 0;;) {
    const ptrdiff_t n = platform::read_some_at(d, route, block.get(), kCopyBlock, offset);
    if (n < 0) return abandon(route_host, errno);
    if (n == 0) break;
    if (const platform::sys_result r =
            platform::write_all(d, copy, block.get(), static_cast<size_t>(n));
        !r)
      return abandon(fresh, r.error);
    offset += n;
  }
  if (const platform::sys_result r = platform::sync_file(d, copy); !r)
    return abandon(fresh, r.error);
  copy = platform::file_handle();
  if (const platform::sys_result r = platform::rename_no_replace(d, fresh, backup_host); !r)
    return abandon(backup_host, r.error);
  if (const platform::sys_result r = platform::sync_parent_directory(d, backup_host); !r)
    return base::failure{{}, platform::parent_directory(backup_host), r.error};
  return base::done{};
}

}  // namespace run
