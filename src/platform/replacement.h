// One way to put a new file in the place of another, so that the name stands for the old
// file or the complete new one and never for anything between: the new file is made beside
// the target (or handed over, or a second name of an open file), given the target's mode and
// owner, written, brought to stable storage by its writer, checked, renamed over the target,
// and the directory synced. Every step works on names in a directory the run opened, never
// along a path again. A new file that is never committed is deleted when the replacement
// goes; a run killed outright (or ended by _exit) leaves it for the next run's clearing.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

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
  // has the directory locked. A second name never replaces either.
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
  /// Asked just before the rename (after `disk::before_replacing`): false keeps the target as
  /// it is, and the commit fails at its check.
  std::function<bool()> still_valid = nullptr;
  /// The rename goes ahead only while the new file's name still names the very file made or
  /// handed over (device and inode): another file put at the name, a link among them, or
  /// nothing there keeps the target as it is (ESTALE, or the system's answer). The name is
  /// looked at in the rename's own operation, just before it; the rename replaces, unless
  /// `take` says it must not (the name is then looked at just before that rename).
  bool only_while_named = false;
  /// The target's directory is synced after the rename; left out only where a later sync of
  /// the same directory brings the new entry to stable storage anyway.
  bool sync_directory = true;
  /// After the rename and the directory's sync: the bytes appended to this file past its end as
  /// read, at the end of the new file, brought to stable storage.
  carried_appends carry = {};
};

/// The step of a replacement that failed. `changed_after`: the replaced file was changed
/// within the bytes read, seen once the new file had taken its place.
enum class replace_step {
  none,
  making,
  giving_owner,
  checking,
  renaming,
  syncing_directory,
  carrying,
  changed_after
};

struct replace_outcome {
  replace_step step = replace_step::none;
  int error = 0;
  explicit operator bool() const { return error == 0; }
};

class replacement {
 public:
  /// Makes the new file beside `target` in `dir`, named as `rules` say, with `owner`'s mode
  /// and, as root, its owner; without a known owner the new file gets `unknown_mode`. See
  /// `made()` for how it went.
  static replacement beside(disk& d, dir_ref dir, const std::string& target,
                            const file_owner& owner, mode_t unknown_mode, replacement_rules rules);
  /// Takes the file `id` that the caller made at `name` in `from_dir` as the new file, given
  /// `owner`'s mode and owner. It stays the caller's: on failure it is left where it is.
  static replacement handed_over(disk& d, dir_ref from_dir, const std::string& name,
                                 const file_id& id, const file_handle& file, dir_ref dir,
                                 const std::string& target, const file_owner& owner,
                                 replacement_rules rules);
  /// The open file `f` is to get the further name `target` in `dir` (no new file is made; the
  /// commit links it, and never replaces).
  static replacement second_name(disk& d, const file_handle& f, dir_ref dir,
                                 const std::string& target, replacement_rules rules);

  replacement(replacement&& other) noexcept;
  replacement& operator=(replacement&&) = delete;
  replacement(const replacement&) = delete;
  replacement& operator=(const replacement&) = delete;
  ~replacement();

  /// How the making went: `making` or `giving_owner` with the system's answer on failure.
  replace_outcome made() const { return made_; }
  /// The new file's name in its directory.
  const std::string& temp_name() const { return temp_; }
  /// The new file, open for writing, to be handed to its writer (which syncs it).
  file_handle take_file() { return std::move(file_); }
  const file_handle& file() const { return file_; }
  /// Which file the new file is (for a second name, unknown).
  const file_id& id() const { return id_; }

  /// Puts the new file in the target's place: the checks the rules ask for, the rename, the
  /// directory's sync, the appended bytes carried over. A failure before the rename keeps the
  /// target as it is; one of the sync or the carrying comes after the target was replaced.
  replace_outcome commit();
  /// Deletes the new file now, if it was made and not yet committed, with the deletion's
  /// answer (success when there was nothing to delete).
  sys_result abandon();

 private:
  replacement(disk& d, replacement_rules rules) : disk_(&d), rules_(std::move(rules)) {}

  disk* disk_;
  replacement_rules rules_;
  replace_outcome made_;
  dir_ref from_dir_ = nullptr;
  dir_ref dir_ = nullptr;
  std::string temp_;
  std::string target_;
  file_id id_;
  file_handle file_;
  file_handle hold_;                     // keeps a random temporary locked
  const file_handle* linked_ = nullptr;  // the open file a second name is given
  bool owned_ = false;                   // the new file is deleted unless committed
  bool committed_ = false;
};

}  // namespace platform
