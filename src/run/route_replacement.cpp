#include "run/route_replacement.h"

#include <cerrno>

#include "console/texts.h"
#include "linesort/place_result.h"
#include "platform/kept_files.h"
#include "route/write_store.h"
#include "run/backup_copy.h"

namespace run {

base::status keep_backup(const fbb_paths& paths, const platform::file_handle& route,
                         console::screen& out, platform::disk& d) {
  const auto refused = [&](base::failure cause) {
    return base::because(console::texts::cannot_rename(paths.route.shown, paths.backup.shown),
                         std::move(cause));
  };
  // A link at HROUTE.SYS that leads to HROUTE.OLD itself: deleting the old backup would
  // delete the route file.
  if (platform::same_entry(paths.route.host, paths.backup.host)) {
    console::show(out, console::texts::renaming(paths.route.shown, paths.backup.shown));
    return refused(base::failure{{}, paths.backup.host, EEXIST});
  }
  const platform::sys_result deleted = platform::remove_file(d, paths.backup.host);
  console::show(out, console::texts::renaming(paths.route.shown, paths.backup.shown));
  // An old backup that stays is the reason the new one cannot be made.
  if (!deleted && deleted.error != ENOENT)
    return refused(base::failure{{}, paths.backup.host, deleted.error});
  // The directory is locked: a copy left by a run killed outright is deleted, and so is
  // whatever was planted at its name (a link goes, never its target).
  platform::remove_leftover(d, linesort::fresh_name(paths.backup.host));
  if (const platform::sys_result linked =
          platform::link_file(d, paths.route.host, paths.backup.host);
      !linked) {
    if (!platform::has_no_hard_links(linked.error))
      return refused(base::failure{{}, paths.backup.host, linked.error});
    // No second name here: HROUTE.OLD is a copy, and HROUTE.SYS stays where it is.
    if (base::status copied = copy_backup(route, paths.route.host, paths.backup.host, d);
        !copied.ok())
      return refused(std::move(copied.error()));
  } else if (platform::parent_directory(paths.route.host) !=
             platform::parent_directory(paths.backup.host)) {
    // The new name lies in another directory than the route file (beside a symbolic link),
    // whose sync after the new file's rename does not cover it.
    if (const platform::sys_result r = platform::sync_parent_directory(d, paths.backup.host); !r)
      return refused(base::failure{{}, platform::parent_directory(paths.backup.host), r.error});
  }
  console::show(out, console::texts::step_ok);
  return base::done{};
}

base::status replace_route_file(const route::record_store& store, const fbb_paths& paths,
                                const dostext::text_stream& route,
                                const platform::file_mark& at_end, console::screen& out,
                                platform::disk& d) {
  // The run holds the lock of this directory: a new file left by a run killed outright is
  // deleted, and so is whatever was planted at its name (a link goes, never its target).
  const std::string fresh = linesort::fresh_name(paths.route.host);
  platform::remove_leftover(d, fresh);
  const platform::file_owner owner = platform::owner_of(route.file());
  const auto abandon = [&](base::failure f) {
    platform::remove_file(d, fresh);
    return f;
  };
  if (base::status written = route::write_store(store, paths.route.shown, fresh, owner, out, d);
      !written.ok())
    return abandon(std::move(written.error()));

  // Lines the station software added while the route file was read would be lost with it.
  if (!platform::unchanged(route.file(), at_end, paths.route.host))
    return abandon(
        base::failure{.message = console::texts::route_changed(paths.route.shown),
                      .standard_error = console::texts::route_written_meanwhile(paths.route.host)});

  if (const platform::sys_result r = platform::rename_replacing(d, fresh, paths.route.host); !r)
    return abandon(
        base::failure{std::string(console::texts::write_failed), paths.route.host, r.error});
  if (const platform::sys_result r = platform::sync_parent_directory(d, paths.route.host); !r)
    return base::failure{std::string(console::texts::write_failed),
                         platform::parent_directory(paths.route.host), r.error};
  console::show(out, console::texts::step_ok);
  return base::done{};
}

}  // namespace run
