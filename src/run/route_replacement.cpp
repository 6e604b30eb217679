#include "run/route_replacement.h"

#include <cerrno>

#include "console/texts.h"
#include "platform/kept_files.h"
#include "platform/replacement.h"
#include "run/backup_copy.h"
#include "run/causes.h"
#include "run/record_writer.h"

namespace run {

namespace {

// A new file beside the route file that could not be made, written or put in place.
base::failure write_failed(std::string host, int error_number) {
  return told(base::caused(base::failed_step::file_write, {}, {{}, std::move(host), error_number}));
}

// The route file changed while it was read, or the look at it failed.
base::failure route_changed(const fbb_paths& paths, const platform::look_answer& holds) {
  const platform::replace_outcome refused =
      holds.looked() ? platform::replace_outcome{platform::replace_step::checking, ESTALE}
                     : platform::replace_outcome{platform::replace_step::unchecked, holds.error};
  return told_replacement(replaced::route_file, refused, paths.route.shown, {}, paths.route.host);
}

}  // namespace

base::outcome<std::optional<platform::file_id>> keep_backup(const fbb_paths& paths,
                                                            const route_dirs& dirs,
                                                            const platform::file_handle& route,
                                                            const console::run_context& io) {
  const auto refused = [&](base::failure cause) {
    return base::because(console::texts::cannot_rename(paths.route.shown, paths.backup.shown),
                         std::move(cause));
  };
  const std::string backup = platform::base_name(paths.backup.host);
  // A link at HROUTE.SYS that leads to HROUTE.OLD itself: deleting the old backup would
  // delete the route file.
  if (dirs.one_directory && platform::base_name(paths.route.host) == backup) {
    console::show(io.out, console::texts::renaming(paths.route.shown, paths.backup.shown));
    return refused(base::failure{{}, paths.backup.host, EEXIST});
  }
  // A file with as many names as its file system allows can take no further one (EMLINK),
  // and is not copied instead: a copy of a file given names no station gives its route file
  // could fill the disk. Only a file that has names besides HROUTE.SYS can be there, so such
  // a file is first given one more name beside the backup, taken away again at once, and the
  // old backup stays when that is refused.
  const auto too_many_names = [&](int64_t names) {
    return refused(base::failure{
        .message = {}, .standard_error = console::texts::too_many_names(paths.route.host, names)});
  };
  // A count of names that cannot be had is no answer that the file has one name only: the
  // old backup stays, with the system's answer.
  const int64_t names = platform::link_count(io.d, route);
  if (names < 0) {
    const int error = errno;
    console::show(io.out, console::texts::renaming(paths.route.shown, paths.backup.shown));
    return refused(base::failure{{}, paths.route.host, error});
  }
  const std::string spare = backup + ".%new";
  if (names > 1) {
    if (dirs.backup_locked) platform::remove_leftover_at(io.d, dirs.backup_dir, spare);
    if (const platform::sys_result probed =
            platform::link_open_file(io.d, route, dirs.backup_dir, spare);
        probed) {
      platform::remove_at(io.d, dirs.backup_dir, spare);
    } else if (probed.error == EMLINK) {
      console::show(io.out, console::texts::renaming(paths.route.shown, paths.backup.shown));
      return too_many_names(names);
    }
  }
  const platform::sys_result deleted = platform::remove_at(io.d, dirs.backup_dir, backup);
  console::show(io.out, console::texts::renaming(paths.route.shown, paths.backup.shown));
  // An old backup that stays is the reason the new one cannot be made.
  if (!deleted && deleted.error != ENOENT)
    return refused(base::failure{{}, paths.backup.host, deleted.error});
  // Where the directory is locked, a copy left by a run killed outright is deleted, and so is
  // whatever was planted at its name (a link goes, never its target).
  if (dirs.backup_locked) platform::remove_leftover_at(io.d, dirs.backup_dir, spare);
  // A second name of the file held open, never of whatever its name stands for by now. It is
  // brought to stable storage before the new file's rename: a disk that loses unsynced
  // changes out of order could otherwise keep the new HROUTE.SYS and lose HROUTE.OLD.
  const platform::replace_outcome made =
      platform::give_second_name(io.d, route, dirs.backup_dir, backup);
  std::optional<platform::file_id> copy;  // where HROUTE.OLD is a copy: which file it is
  if (made.step == platform::replace_step::syncing_directory)
    return refused(told_backup(made, {}, paths.backup.host));
  if (!made) {
    if (made.error == EMLINK) return too_many_names(names);
    if (!platform::has_no_hard_links(made.error))
      return refused(told_backup(made, {}, paths.backup.host));
    // No second name here: HROUTE.OLD is a copy, and HROUTE.SYS stays where it is.
    base::outcome<platform::file_id> copied = copy_backup(
        route, paths.route.host, dirs.backup_dir, dirs.backup_locked, paths.backup.host, io.d);
    if (!copied.ok()) return refused(std::move(copied.error()));
    copy = copied.value();
  }
  console::show(io.out, console::texts::step_ok);
  return copy;
}

int64_t final_ctrl_z(const dostext::text_stream& route, const platform::file_mark& at_end) {
  const int64_t at = route.end_of_data_offset();
  return at >= 0 && at == at_end.bytes_read - 1 ? at : -1;
}

base::outcome<platform::file_id> replace_route_file(const route::record_store& store,
                                                    const fbb_paths& paths, const route_dirs& dirs,
                                                    const dostext::text_stream& route,
                                                    const platform::file_mark& at_end,
                                                    const console::run_context& io) {
  const std::string name = platform::base_name(paths.route.host);
  // Where the run holds the lock of this directory, a new file left by a run killed outright
  // is deleted, and so is whatever was planted at its name; elsewhere the new file's name is
  // random. Lines the station software added while the route file was read, another file put
  // at its name, or another file at the new file's name keep the new file out.
  platform::replacement fresh = platform::begin_replacement(
      io.d, dirs.route_dir, name, platform::owner_of(io.d, route.file()), 0666,
      {.naming = naming_for(dirs.route_locked),
       .only_while_named = true,
       .carry = {&route.file(), at_end, final_ctrl_z(route, at_end)}});
  const std::string fresh_host = platform::sibling_path(paths.route.host, fresh.temp_name);
  if (!fresh.made)
    return told_replacement(replaced::route_file, fresh.made, paths.route.shown, fresh_host,
                            paths.route.host);
  TRY(write_records(store, paths.route.shown, fresh.file, fresh_host, io));

  if (const platform::replace_outcome placed =
          platform::commit_replacement(io.d, fresh, {&route.file(), at_end, dirs.route_dir, name});
      !placed)
    return told_replacement(replaced::route_file, placed, paths.route.shown, fresh_host,
                            paths.route.host);
  console::show(io.out, console::texts::step_ok);
  return fresh.id;
}

base::outcome<platform::file_handle> write_cleaned_for_sort(const route::record_store& store,
                                                            const fbb_paths& paths,
                                                            const route_dirs& dirs,
                                                            const dostext::text_stream& route,
                                                            const platform::file_mark& at_end,
                                                            const console::run_context& io) {
  const std::string name = platform::base_name(paths.route.host);
  // Made as the new route file of a run without /S is, but only ever read back by the sort.
  platform::replacement scratch = platform::begin_replacement(
      io.d, dirs.route_dir, name, platform::owner_of(io.d, route.file()), 0666,
      {.naming = naming_for(dirs.route_locked)});
  const std::string scratch_host = platform::sibling_path(paths.route.host, scratch.temp_name);
  if (!scratch.made) return write_failed(scratch_host, scratch.made.error);
  // Never synced: the file loses its name below and only the sort reads it back.
  TRY(write_records(store, paths.route.shown, scratch.file, scratch_host, io));
  // Lines the station software added while the route file was read end the run here, as they
  // would before a rename; so does a look at it that fails, with the system's answer.
  if (const platform::look_answer holds =
          platform::unchanged_at(io.d, route.file(), at_end, dirs.route_dir, name);
      !holds.looked() || !holds.yes)
    return route_changed(paths, holds);
  platform::file_handle cleaned =
      platform::open_regular_at(io.d, dirs.route_dir, scratch.temp_name, &scratch.id);
  if (!cleaned.valid()) return write_failed(scratch_host, cleaned.error());
  // From here on the cleaned file has no name: nothing of it is left whatever ends the run.
  if (const platform::sys_result deleted = platform::abandon_replacement(scratch); !deleted)
    return write_failed(scratch_host, deleted.error);
  console::show(io.out, console::texts::step_ok);
  return cleaned;
}

}  // namespace run
