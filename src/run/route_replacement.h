// Keeping the route file as HROUTE.OLD and putting the new one in its place, so that at every
// moment HROUTE.SYS is either the route file as it was or the complete new one: HROUTE.OLD is
// made as a second name of the open route file (or as a copy of it, where no second name can
// be had), and the new file is written under a name of its own beside the route file, brought
// to stable storage and renamed over it. `route_host` is the route file itself: where
// HROUTE.SYS is a symbolic link, the file it finally names, while HROUTE.OLD stays beside
// the link. Every step works on names in the two directories the run opened and locked.
#pragma once

#include <optional>

#include "base/outcome.h"
#include "console/run_context.h"
#include "dostext/text_stream.h"
#include "platform/disk.h"
#include "platform/replacement.h"
#include "route/record_store.h"
#include "run/fbb_paths.h"

namespace run {

/// The directories the run opened: the one HROUTE.OLD goes in (that of HROUTE.SYS, or of the
/// link there), and the one the route file itself lies in (often the same).
struct route_dirs {
  platform::dir_ref backup_dir;
  platform::dir_ref route_dir;
  /// Whether the run holds each directory's lock: where it does not, a new file has a random
  /// name made exclusively, and no leftover is cleared there.
  bool backup_locked = true;
  bool route_locked = true;
  /// Whether the two are one directory: as the walk found them (device and inode), which is
  /// what each was opened as.
  bool one_directory = true;
};

/// How a new file is named in a directory the run holds locked, or not.
inline platform::temp_naming naming_for(bool locked) {
  return locked ? platform::temp_naming::fixed_new : platform::temp_naming::random_locked;
}

/// Deletes an old HROUTE.OLD, shows "\nRinomino %s in %s", makes HROUTE.OLD a second name
/// of the open route file `route`, or, where none can be had, a copy of it, and shows
/// "  ok.". HROUTE.SYS stays as it is. Yields which file the copy is where HROUTE.OLD is one,
/// and nothing where it is the route file itself. Fails with the rename's message when the old
/// backup cannot be deleted (for any reason but its absence: that reason is given) or the new one
/// cannot be made, and when the route file already has as many names as its file system
/// allows (then with the old backup as it was, and no copy made).
base::outcome<std::optional<platform::file_id>> keep_backup(const fbb_paths& paths,
                                                            const route_dirs& dirs,
                                                            const platform::file_handle& route,
                                                            const console::run_context& io);

/// Where the Ctrl-Z stands that ended the route file's data when it was the file's last byte
/// (read to `at_end`), else -1: the station software appends over such a Ctrl-Z.
int64_t final_ctrl_z(const dostext::text_stream& route, const platform::file_mark& at_end);

/// Writes the store into a new file beside HROUTE.SYS and, when the route file (still open
/// in `route`, as it was at `at_end`) has not changed since it was read and its name still
/// names it, renames it over HROUTE.SYS and syncs the directory, carries to its end what the
/// station software appended to the route file after that check, then shows "  ok.". Yields
/// which file the new route file is. On any failure before the rename the new file is deleted
/// and HROUTE.SYS left as it is; a changed route file ends the run with its message, also when
/// the change within the bytes read is seen after the rename.
base::outcome<platform::file_id> replace_route_file(const route::record_store& store,
                                                    const fbb_paths& paths, const route_dirs& dirs,
                                                    const dostext::text_stream& route,
                                                    const platform::file_mark& at_end,
                                                    const console::run_context& io);

/// With /S: writes the store into a new file beside HROUTE.SYS that never takes its place and,
/// when the route file (still open in `route`, as it was at `at_end`) has not changed since it
/// was read and its name still names it, shows "  ok." and yields that file open for reading
/// from its start, its name already deleted: the sort reads it, and only the sorted result
/// replaces HROUTE.SYS. On any failure the new file is deleted and HROUTE.SYS left as it is; a
/// changed route file ends the run with its message.
base::outcome<platform::file_handle> write_cleaned_for_sort(const route::record_store& store,
                                                            const fbb_paths& paths,
                                                            const route_dirs& dirs,
                                                            const dostext::text_stream& route,
                                                            const platform::file_mark& at_end,
                                                            const console::run_context& io);

}  // namespace run
