/*
 * Takes a new file from its making to the target's name. begin_replacement makes the file, or
 * hand_over adopts one; both note a failure in `made`, which commit_replacement looks at before
 * anything else. The caller writes through `file` in between. The commit syncs, checks, renames,
 * syncs the directory and then carries late appends over, so a step that fails tells whether the
 * target was already replaced. `owned` and `committed` together decide whether the destructor
 * deletes the new file.
 */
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

replacement begin_replacement(disk& d, dir_ref dir, const std::string& target,
                              const file_owner& owner, mode_t unknown_mode,
                              replacement_rules rules) {
  replacement r(d, rules);
  r.dir = dir;
  r.from_dir = dir;
  r.target = target;
  const mode_t mode = owner.known ? owner.mode : unknown_mode;
  if (r.rules.naming == temp_naming::fixed_new) {
    r.temp_name = fixed_temp_name(target);
    remove_leftover_at(d, dir, r.temp_name);
    r.file = create_exclusive_at(d, dir, r.temp_name, mode);
  } else {
    remove_dead_temps_at(d, dir, target);
    temp_file made = create_temp_at(d, dir, target, mode);
    r.temp_name = std::move(made.path);
    r.file = std::move(made.file);
    r.hold = std::move(made.hold);
  }
  // `owned` is still false here, so a failed creation deletes nothing at the name when the
  // replacement goes.
  if (!r.file.valid()) {
    r.made = {replace_step::making, r.file.error()};
    return r;
  }
  // Set before the steps that can still fail: when identify or apply_owner does, the destructor
  // deletes the file just made.
  r.owned = true;
  if (const sys_result got = identify(d, r.file, r.id); !got) {
    r.made = {replace_step::making, got.error};
  } else if (const sys_result given = apply_owner(d, r.file, owner); !given) {
    r.made = {replace_step::giving_owner, given.error};
  }
  return r;
}

replacement hand_over(disk& d, dir_ref from_dir, const std::string& name, const file_id& id,
                      file_handle file, dir_ref dir, const std::string& target,
                      const file_owner& owner, replacement_rules rules) {
  // `owned` keeps its default of false, which is what leaves the caller's file in place on every
  // path through the destructor.
  replacement r(d, rules);
  r.from_dir = from_dir;
  r.dir = dir;
  r.temp_name = name;
  r.target = target;
  r.id = id;
  r.file = std::move(file);
  if (const sys_result given = apply_owner(d, r.file, owner); !given)
    r.made = {replace_step::giving_owner, given.error};
  return r;
}

// The source gives up `owned`; otherwise its destructor would delete the file that the moved-to
// replacement still has to commit.
replacement::replacement(replacement&& other) noexcept
    : d(other.d),
      rules(other.rules),
      made(other.made),
      from_dir(other.from_dir),
      dir(other.dir),
      temp_name(std::move(other.temp_name)),
      target(std::move(other.target)),
      id(other.id),
      file(std::move(other.file)),
      hold(std::move(other.hold)),
      owned(std::exchange(other.owned, false)),
      committed(other.committed) {}

replacement::~replacement() {
  abandon_replacement(*this);
}

sys_result abandon_replacement(replacement& r) {
  if (!r.owned || r.committed) return {};
  // Cleared before the deletion, so the destructor after an explicit call does nothing, even where
  // the deletion failed. `hold` is not released here and outlasts the deletion.
  r.owned = false;
  r.file = file_handle();
  return remove_at(*r.d, r.from_dir, r.temp_name);
}

replace_outcome give_second_name(disk& d, const file_handle& f, dir_ref dir,
                                 const std::string& name) {
  // The link comes first: when the directory's sync fails afterwards, the new name is already
  // there.
  if (const sys_result linked = link_open_file(d, f, dir, name); !linked)
    return {replace_step::renaming, linked.error};
  const sys_result synced =
      dir != nullptr ? sync_directory(d, *dir) : sync_parent_directory(d, name);
  if (!synced) return {replace_step::syncing_directory, synced.error};
  return {};
}

namespace {

constexpr size_t kCarryBlock = 1 << 16;
constexpr char kCtrlZ = 0x1A;

// The nanoseconds count too, so that two changes within one second are told apart.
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
  if (const sys_result looked = look_at_file(d, *c.from, now); !looked)
    return {replace_step::carrying, looked.error};
  // Same size and same modification time as at the end of reading: nothing to carry, and the new
  // file is not opened again.
  if (now.st_size == then.st_size && same_time(now.st_mtim, then.st_mtim)) return {};
  int64_t from = c.read.bytes_read;
  // With 100 bytes read and the Ctrl-Z at offset 99, an append that wrote over it starts the
  // carrying at 99 instead of 100, so its first byte is not lost. A Ctrl-Z still in place, or no
  // byte there any more, leaves the start at 100.
  if (c.final_ctrl_z >= 0) {
    char byte = kCtrlZ;
    const ptrdiff_t n = read_some_at(d, *c.from, &byte, 1, c.final_ctrl_z);
    if (n < 0) return {replace_step::carrying, errno};
    if (n == 1 && byte != kCtrlZ) from = c.final_ctrl_z;
  }
  // Reached only when size or time differ. Still 100 bytes with a start of 100 means the change
  // lies within what was read, and no tail could make up for it; with a start of 99 there is one
  // byte to carry.
  if (now.st_size <= from) return {replace_step::changed_after, ESTALE};
  const file_handle to = open_own_for_appending_at(d, dir, name, id);
  if (!to.valid()) return {replace_step::carrying, to.error()};
  std::string block(kCarryBlock, '\0');
  // Runs until a read gives nothing, not up to the size seen above, so bytes appended during the
  // copying come along as well.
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

// Whether what the check names still holds, or the system's answer when it could not look.
look_answer still_holds(disk& d, const replace_check& check) {
  if (check.file == nullptr) return look_answer{.yes = true};
  if (check.dir == nullptr) return unchanged(d, *check.file, check.mark, check.name);
  return unchanged_at(d, *check.file, check.mark, check.dir, check.name);
}

}  // namespace

replace_outcome commit_replacement(disk& d, replacement& r, const replace_check& check) {
  if (!r.made) return r.made;
  // Synced before the rename: otherwise a crash could leave the target's name on a file whose
  // bytes never reached the disk.
  if (const sys_result synced = sync_file(d, r.file); !synced)
    return {replace_step::syncing, synced.error};
  // A check that could not look refuses as one that saw a change does, with the answer.
  const look_answer holds = still_holds(d, check);
  if (!holds.looked()) return {replace_step::unchecked, holds.error};
  // The look itself succeeded, so there is no system error to pass on; ESTALE stands for the
  // change it saw.
  if (!holds.yes) return {replace_step::checking, ESTALE};
  sys_result placed;
  // Both rules together take two operations, the look at the name and then the rename that does
  // not replace; the rename runs only if the look succeeded. With `only_while_named` alone, one
  // call does both.
  if (r.rules.only_while_named && r.rules.take == taking::never_replacing) {
    placed = names_file(d, r.from_dir, r.temp_name, r.id);
    if (placed) placed = rename_no_replace_at(d, r.from_dir, r.temp_name, r.dir, r.target);
  } else if (r.rules.only_while_named) {
    placed = rename_own_file_at(d, r.from_dir, r.temp_name, r.id, r.dir, r.target);
  } else if (r.rules.take == taking::never_replacing) {
    placed = rename_no_replace_at(d, r.from_dir, r.temp_name, r.dir, r.target);
  } else {
    placed = rename_replacing_at(d, r.from_dir, r.temp_name, r.dir, r.target);
  }
  if (!placed) return {replace_step::renaming, placed.error};
  // Set as soon as the rename is done, ahead of the directory's sync: a failure from here on must
  // not make the destructor delete at the old temporary name.
  r.committed = true;
  r.hold = file_handle();
  const sys_result synced =
      r.dir != nullptr ? sync_directory(d, *r.dir) : sync_parent_directory(d, r.target);
  if (!synced) return {replace_step::syncing_directory, synced.error};
  if (r.rules.carry.from == nullptr) return {};
  // The new file now goes by the target's name in `dir`, so it is opened under that name, with
  // `id` telling that it is still the same file.
  return carry_appended(d, r.rules.carry, r.dir, r.target, r.id);
}

}  // namespace platform
