#include "platform/replacement.h"

#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "platform/kept_files.h"
#include "platform/temp_beside.h"

namespace platform {

std::string fixed_temp_name(const std::string& target) {
  return target + ".%new";
}

replacement replacement::beside(disk& d, dir_ref dir, const std::string& target,
                                const file_owner& owner, mode_t unknown_mode,
                                replacement_rules rules) {
  replacement r(d, std::move(rules));
  r.dir_ = dir;
  r.from_dir_ = dir;
  r.target_ = target;
  const mode_t mode = owner.known ? owner.mode : unknown_mode;
  if (r.rules_.naming == temp_naming::fixed_new) {
    r.temp_ = fixed_temp_name(target);
    remove_leftover_at(d, dir, r.temp_);
    r.file_ = create_exclusive_at(d, dir, r.temp_, mode);
  } else {
    remove_dead_temps_at(d, dir, target);
    temp_file made = create_temp_at(d, dir, target, mode);
    r.temp_ = std::move(made.path);
    r.file_ = std::move(made.file);
    r.hold_ = std::move(made.hold);
  }
  if (!r.file_.valid()) {
    r.made_ = {replace_step::making, r.file_.error()};
    return r;
  }
  r.owned_ = true;
  if (const sys_result got = identify(r.file_, r.id_); !got) {
    r.made_ = {replace_step::making, got.error};
  } else if (const sys_result given = apply_owner(d, r.file_, owner); !given) {
    r.made_ = {replace_step::giving_owner, given.error};
  }
  return r;
}

replacement replacement::handed_over(disk& d, dir_ref from_dir, const std::string& name,
                                     const file_id& id, const file_handle& file, dir_ref dir,
                                     const std::string& target, const file_owner& owner,
                                     replacement_rules rules) {
  replacement r(d, std::move(rules));
  r.from_dir_ = from_dir;
  r.dir_ = dir;
  r.temp_ = name;
  r.target_ = target;
  r.id_ = id;
  if (const sys_result given = apply_owner(d, file, owner); !given)
    r.made_ = {replace_step::giving_owner, given.error};
  return r;
}

replacement replacement::second_name(disk& d, const file_handle& f, dir_ref dir,
                                     const std::string& target, replacement_rules rules) {
  replacement r(d, std::move(rules));
  r.dir_ = dir;
  r.target_ = target;
  r.linked_ = &f;
  return r;
}

replacement::replacement(replacement&& other) noexcept
    : disk_(other.disk_),
      rules_(std::move(other.rules_)),
      made_(other.made_),
      from_dir_(other.from_dir_),
      dir_(other.dir_),
      temp_(std::move(other.temp_)),
      target_(std::move(other.target_)),
      id_(other.id_),
      file_(std::move(other.file_)),
      hold_(std::move(other.hold_)),
      linked_(other.linked_),
      owned_(std::exchange(other.owned_, false)),
      committed_(other.committed_) {}

replacement::~replacement() {
  abandon();
}

sys_result replacement::abandon() {
  if (!owned_ || committed_) return {};
  owned_ = false;
  file_ = file_handle();
  return remove_at(*disk_, from_dir_, temp_);
}

namespace {

constexpr size_t kCarryBlock = 1 << 16;
constexpr char kCtrlZ = 0x1A;

bool same_time(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The bytes appended to the replaced file past its end as read (from a final Ctrl-Z an append
// wrote over), written at the end of the new file `name` in `dir`, the very file `id`, until
// no more come, then synced. A file that shrank, or changed without growing, changed within
// the bytes read.
replace_outcome carry_appended(disk& d, const carried_appends& c, dir_ref dir,
                               const std::string& name, const file_id& id) {
  const struct stat& then = c.read.at_end;
  struct stat now;
  if (d.sys.fstat(c.from->fd(), &now) != 0) return {replace_step::carrying, errno};
  if (now.st_size == then.st_size && same_time(now.st_mtim, then.st_mtim)) return {};
  int64_t from = c.read.bytes_read;
  if (c.final_ctrl_z >= 0) {
    char byte = kCtrlZ;
    const ptrdiff_t n = read_some_at(d, *c.from, &byte, 1, c.final_ctrl_z);
    if (n < 0) return {replace_step::carrying, errno};
    if (n == 1 && byte != kCtrlZ) from = c.final_ctrl_z;
  }
  if (now.st_size <= from) return {replace_step::changed_after, ESTALE};
  const file_handle to = open_own_for_appending_at(d, dir, name, id);
  if (!to.valid()) return {replace_step::carrying, to.error()};
  std::string block(kCarryBlock, '\0');
  for (;;) {
    const ptrdiff_t n = read_some_at(d, *c.from, block.data(), block.size(), from);
    if (n < 0) return {replace_step::carrying, errno};
    if (n == 0) break;
    if (const sys_result w = write_all(d, to, block.data(), static_cast<size_t>(n)); !w)
      return {replace_step::carrying, w.error};
    from += n;
  }
  if (const sys_result synced = sync_file(d, to); !synced)
    return {replace_step::carrying, synced.error};
  return {};
}

}  // namespace

replace_outcome replacement::commit() {
  if (!made_) return made_;
  disk& d = *disk_;
  if (d.before_replacing) d.before_replacing(target_);
  if (rules_.still_valid && !rules_.still_valid()) return {replace_step::checking, ESTALE};
  if (d.after_last_check) d.after_last_check(target_);
  sys_result placed;
  if (linked_ != nullptr) {
    placed = link_open_file(d, *linked_, dir_, target_);
  } else if (rules_.only_while_named && rules_.take == taking::never_replacing) {
    placed = names_file(d, from_dir_, temp_, id_);
    if (placed) placed = rename_no_replace_at(d, from_dir_, temp_, dir_, target_);
  } else if (rules_.only_while_named) {
    placed = rename_own_file_at(d, from_dir_, temp_, id_, dir_, target_);
  } else if (rules_.take == taking::never_replacing) {
    placed = rename_no_replace_at(d, from_dir_, temp_, dir_, target_);
  } else {
    placed = rename_replacing_at(d, from_dir_, temp_, dir_, target_);
  }
  if (!placed) return {replace_step::renaming, placed.error};
  committed_ = true;
  hold_ = file_handle();
  if (rules_.sync_directory) {
    const sys_result synced =
        dir_ != nullptr ? sync_directory(d, *dir_) : sync_parent_directory(d, target_);
    if (!synced) return {replace_step::syncing_directory, synced.error};
  }
  if (rules_.carry.from == nullptr || linked_ != nullptr) return {};
  return carry_appended(d, rules_.carry, dir_, target_, id_);
}

}  // namespace platform
