// Putting the sorted result where the caller wants it, so that the destination is never
// missing or partial: the result replaces it by an atomic rename, or, across file systems,
// by a copy into a new file beside the destination that is then renamed over it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/outcome.h"
#include "platform/disk.h"

namespace linesort {

/// A file as the messages show it and where it lies on the host. With `dir`, the file is the
/// name `host` ends in, looked up in that directory the run opened (never along `host` again,
/// and never through a link there) and, with `file`, only that very file; without, `host`
/// from the current directory.
struct sort_path {
  std::string_view shown;
  std::string host;
  platform::dir_ref dir = nullptr;
  const platform::file_id* file = nullptr;
  /// Whether the run holds the lock of the file's directory: where it does not, a new file
  /// made beside it has a random name, and no leftover is cleared there.
  bool dir_locked = true;
};

/// The name by which `p` is looked up in its directory.
std::string name_in_dir(const sort_path& p);

/// The source of the sort, held open since it was read to its end, when it must not have
/// changed before the result takes the destination's place.
struct source_watch {
  const platform::file_handle* file = nullptr;
  platform::file_mark at_end;
  sort_path at;
  /// Whether bytes appended to the watched file after the last check are carried to the end of
  /// the destination once the result has taken its place (from `final_ctrl_z`, where not -1 and
  /// an append wrote over that last byte).
  bool carry = false;
  int64_t final_ctrl_z = -1;
};

/// What putting the result in place came to: the failure of a step (`trouble`), and the file
/// the destination's name now names where the result took it (`file`: the result run itself,
/// or the copy of it), also when a step after the rename failed. With trouble and no file the
/// result was kept out, the destination keeping its previous contents.
struct placed_result {
  std::optional<base::failure> trouble;
  std::optional<platform::file_id> file;
};

/// Puts the result run in place of the destination, with the destination's mode and owner,
/// on stable storage. Only the very file `made` that the sort made at the result's name is
/// given that mode and owner, read, and renamed into place: another file put at the name
/// (a symbolic link, a FIFO, any other file), or nothing there, keeps the result out. Yields
/// the file placed on success; otherwise the cause of the failure (the run goes on), the
/// destination keeping its previous contents and the result run staying where it is, unless
/// the failure came after the rename (then with the file placed). Failures carry
/// their cause only (`base::failed_step`), for the caller to put texts to. Fails, ending the
/// run, when the watched source changed before the result could take its place, or could not
/// be looked at then: the result is deleted and the destination left as it is; or when it is seen
/// to have changed within the bytes read once the result took its place.
base::outcome<placed_result> place_result(const sort_path& result, const platform::file_id& made,
                                          const sort_path& destination, const source_watch& watch,
                                          platform::disk& d);

/// Copies the result, open in `from_file`, byte for byte over `to` (through a new file
/// "NAME.%new" beside it, renamed over it), then deletes `from`. The same outcomes as
/// `place_result`.
base::outcome<placed_result> copy_file(platform::file_handle from_file, const sort_path& from,
                                       const sort_path& to, const platform::file_owner& owner,
                                       const source_watch& watch, platform::disk& d);

}  // namespace linesort
