// One way to put a new file in the place of another, so that the name stands for the old
// file or the complete new one and never for anything between: the new file is made beside
// the target (or handed over), given the target's mode and owner, filled by the caller's
// writer, brought to stable storage, checked, renamed over the target, and the directory
// synced; then what was appended to the replaced file after the check is carried over. A
// second name of an open file is given by a function of its own. Every step works on names
// in a directory the run opened, never along a path again. A new file that is never
// committed is deleted when the replacement goes; a run killed outright (or ended by _exit)
// leaves it for the next run's clearing.
#pragma once

#include <sys/types.h>

#include <string>

#include "base/outcome.h"
#include "platform/disk.h"

namespace platform {

/// The fixed name of the new file written beside `target` (a name or a path): the target's
/// name and ".%new".
std::string fixed_temp_name(const std::string& target);

/// How the new file beside the target is named.
enum class temp_naming {
  // The target's name and ".%new", for a directory the run holds locked: whatever stands at
  // that name is a killed run's leftover, or was planted there, and is deleted first (a link
  // goes, never its target).
  fixed_new,
  // The target's name, ".%" and six random letters and digits, held locked until renamed,
  // for a directory no lock of the run keeps others out of: the dead temporaries of killed
  // runs are cleared first, a live run's never.
  random_locked,
};

/// How the new file takes the target's name.
enum class taking {
  replacing,  // an atomic rename over whatever stands there
  // Only while nothing stands there: a rename that does not replace or, where the file system
  // refuses one (EINVAL), a look at the name and then the rename, which holds while the run
  // has the directory locked.
  never_replacing,
};

/// The file being replaced, held open since it was read to its end, whose bytes appended after
/// the last check are carried into the new file once it has taken the target's place.
struct carried_appends {
  const file_handle* from = nullptr;  // none: nothing is carried
  file_mark read;                     // the file as it was read to its end
  /// Where a Ctrl-Z that was the file's last byte stands, or -1: an append that wrote over it
  /// is carried from there.
  int64_t final_ctrl_z = -1;
};

/// What sets one replacement apart from another.
struct replacement_rules {
  temp_naming naming = temp_naming::fixed_new;
  taking take = taking::replacing;
  /// The rename goes ahead only while the new file's name still names the very file made or
  /// handed over (device and inode): another file put at the name, a link among them, or
  /// nothing there keeps the target as it is (ESTALE, or the system's answer). The name is
  /// looked at in the rename's own operation, just before it; the rename replaces, unless
  /// `take` says it must not (the name is then looked at just before that rename).
  bool only_while_named = false;
  /// After the rename and the directory's sync: the bytes appended to this file past its end as
  /// read, at the end of the new file, brought to stable storage.
  carried_appends carry = {};
};

/// What must still hold just before the rename (after the new file's sync): the open
/// file `file` is as it was at `mark` and `name` still names it, looked up in `dir` without
/// following a link there, or as a path following links where `dir` is none (`unchanged_at`
/// and `unchanged`). No file: nothing is checked.
struct replace_check {
  const file_handle* file = nullptr;
  file_mark mark;
  dir_ref dir = nullptr;
  std::string name;
};

/// The step of a replacement that failed.
using replace_step = base::replace_step;

struct replace_outcome {
  replace_step step = replace_step::none;
  int error = 0;
  explicit operator bool() const { return error == 0; }
};

/// A new file on its way to the target's place. `file` is the new file, open for writing: the
/// caller's writer fills it through it (a writer that takes it over hands it back once its
/// bytes are handed to the system), and the commit brings it to stable storage. Deleted when
/// it goes, unless committed (a handed-over file stays the caller's).
struct replacement {
  replacement(disk& d, replacement_rules r) : d(&d), rules(r) {}
  replacement(replacement&& other) noexcept;
  replacement& operator=(replacement&&) = delete;
  replacement(const replacement&) = delete;
  replacement& operator=(const replacement&) = delete;
  ~replacement();

  disk* d;
  replacement_rules rules;
  /// How the making went: `making` or `giving_owner` with the system's answer on failure.
  replace_outcome made;
  dir_ref from_dir = nullptr;  // where the new file lies
  dir_ref dir = nullptr;       // where the target lies
  std::string temp_name;       // the new file's name in `from_dir`
  std::string target;
  file_id id;  // which file the new file is
  file_handle file;
  file_handle hold;    // keeps a random temporary locked
  bool owned = false;  // the new file is deleted unless committed
  bool committed = false;
};

/// Makes the new file beside `target` in `dir`, named as `rules` say, with `owner`'s mode
/// and, as root, its owner; without a known owner the new file gets `unknown_mode`. See
/// `made` for how it went.
replacement begin_replacement(disk& d, dir_ref dir, const std::string& target,
                              const file_owner& owner, mode_t unknown_mode,
                              replacement_rules rules);

/// Takes `file`, the file `id` that the caller made at `name` in `from_dir`, as the new file,
/// given `owner`'s mode and owner. It stays the caller's: on failure it is left where it is,
/// and `file` is still there for the caller to take back.
replacement hand_over(disk& d, dir_ref from_dir, const std::string& name, const file_id& id,
                      file_handle file, dir_ref dir, const std::string& target,
                      const file_owner& owner, replacement_rules rules);

/// Puts the new file in the target's place: its sync, the check, the rename as the rules say,
/// the directory's sync, the appended bytes carried over. A failure before the rename keeps
/// the target as it is: `checking` where the check saw a change, `unchecked` with the system's
/// answer where it could not look; one of the directory's sync or the carrying comes after the
/// target was replaced.
replace_outcome commit_replacement(disk& d, replacement& r, const replace_check& check = {});

/// Deletes the new file now, if it was made and not yet committed, with the deletion's
/// answer (success when there was nothing to delete).
sys_result abandon_replacement(replacement& r);

/// Gives the open file `f` the further name `name` in `dir`, never replacing what stands
/// there, and syncs the directory: `renaming` with the link's answer, or `syncing_directory`.
replace_outcome give_second_name(disk& d, const file_handle& f, dir_ref dir,
                                 const std::string& name);

}  // namespace platform
