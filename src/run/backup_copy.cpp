#include "run/backup_copy.h"

#include <cerrno>
#include <memory>

#include "platform/replacement.h"
#include "run/causes.h"

namespace run {

namespace {
constexpr size_t kCopyBlock = 1 << 20;
}  // namespace

base::outcome<platform::file_id> copy_backup(const platform::file_handle& route,
                                             const std::string& route_host,
                                             platform::dir_ref backup_dir, bool backup_locked,
                                             const std::string& backup_host, platform::disk& d) {
  // HROUTE.OLD must not be replaced: the old backup was deleted, and anything at its name now
  // was put there since.
  platform::replacement fresh = platform::begin_replacement(
      d, backup_dir, platform::base_name(backup_host), platform::owner_of(d, route), 0600,
      {.naming =
           backup_locked ? platform::temp_naming::fixed_new : platform::temp_naming::random_locked,
       .take = platform::taking::never_replacing,
       .only_while_named = true});
  const std::string fresh_host = platform::sibling_path(backup_host, fresh.temp_name);
  if (!fresh.made) return told_backup(fresh.made, fresh_host, backup_host);
  const platform::file_handle& copy = fresh.file;

  // The route file's holes (bytes never written, which read as zeros and take no disk
  // blocks) stay holes: only its data is read, each piece written at its own offset, and a
  // hole at the end is given by the copy's length. A copy never takes more of the disk than
  // the route file does: a look at the size or the holes that fails ends the copy with the
  // system's answer, rather than read a hole as data or the end of the file where it is not.
  const auto block = std::make_unique_for_overwrite<char[]>(kCopyBlock);
  int64_t offset = 0;
  int64_t written = 0;  // where the bytes written end
  for (;;) {
    // The size before the look: bytes appended after it are data the look or the read finds.
    const int64_t size = platform::file_size(d, route);
    if (size < 0) return base::failure{{}, route_host, errno};
    int64_t data = -1;
    if (const platform::sys_result r = platform::next_data(d, route, offset, data); !r)
      return base::failure{{}, route_host, r.error};
    if (data > offset) offset = data;
    if (data < 0 && size > offset) offset = size;
    int64_t hole = INT64_MAX;
    if (const platform::sys_result r = platform::next_hole(d, route, offset, hole); !r)
      return base::failure{{}, route_host, r.error};
    const size_t wanted = hole - offset < static_cast<int64_t>(kCopyBlock)
                              ? static_cast<size_t>(hole - offset)
                              : kCopyBlock;
    const ptrdiff_t n = platform::read_some_at(d, route, block.get(), wanted, offset);
    if (n < 0) return base::failure{{}, route_host, errno};
    if (n == 0) break;
    if (const platform::sys_result r =
            platform::write_all_at(d, copy, block.get(), static_cast<size_t>(n), offset);
        !r)
      return base::failure{{}, fresh_host, r.error};
    offset += n;
    written = offset;
  }
  if (offset > written) {
    if (const platform::sys_result r = platform::set_size(d, copy, offset); !r)
      return base::failure{{}, fresh_host, r.error};
  }
  if (const platform::replace_outcome placed = platform::commit_replacement(d, fresh); !placed)
    return told_backup(placed, fresh_host, backup_host);
  return fresh.id;
}

}  // namespace run
