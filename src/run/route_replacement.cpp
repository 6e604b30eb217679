#include "run/route_replacement.h"

#include "console/texts.h"
#include "linesort/place_result.h"
#include "route/write_store.h"

namespace run {

base::outcome<backup_kind> keep_backup(const fbb_paths& paths, console::screen& out,
                                       platform::disk& d) {
  platform::remove_file(d, paths.backup_host);
  console::show(out, console::texts::renaming(paths.route_path, paths.backup_path));
  const auto refused = [&](int error) {
    return base::failure{console::texts::cannot_rename(paths.route_path, paths.backup_path),
                         paths.backup_host, error};
  };
  backup_kind kind = backup_kind::linked;
  if (const platform::sys_result linked =
          platform::link_file(d, paths.route_host, paths.backup_host);
      !linked) {
    if (!platform::has_no_hard_links(linked.error)) return refused(linked.error);
    // A file system without hard links: the route file itself becomes the backup.
    if (const platform::sys_result renamed =
            platform::rename_no_replace(d, paths.route_host, paths.backup_host);
        !renamed)
      return refused(renamed.error);
    kind = backup_kind::renamed;
  }
  console::show(out, console::texts::step_ok);
  return kind;
}

base::status replace_route_file(const route::record_store& store, const fbb_paths& paths,
                                const dostext::text_stream& route,
                                const platform::file_mark& at_end, backup_kind backup,
                                console::screen& out, platform::disk& d) {
  // The run holds the lock of this directory: a new file left by a run killed outright is
  // deleted, and so is whatever was planted at its name (a link goes, never its target).
  const std::string fresh = linesort::fresh_name(paths.route_host);
  platform::remove_file(d, fresh);
  const platform::file_owner owner = platform::owner_of(route.file());
  const auto abandon = [&](base::failure f) {
    platform::remove_file(d, fresh);
    return f;
  };
  if (base::status written = route::write_store(store, paths.route_path, fresh, owner, out, d);
      !written.ok())
    return abandon(std::move(written.error()));

  // Lines the station software added while the route file was read would be lost with it.
  const bool same = backup == backup_kind::linked
                        ? platform::unchanged(route.file(), at_end, paths.route_host)
                        : platform::unchanged(route.file(), at_end, paths.backup_host) &&
                              platform::names_nothing(paths.route_host);
  if (!same)
    return abandon(
        base::failure{.message = console::texts::route_changed(paths.route_path),
                      .standard_error = console::texts::route_written_meanwhile(paths.route_host)});

  if (const platform::sys_result r = platform::rename_replacing(d, fresh, paths.route_host); !r)
    return abandon(
        base::failure{std::string(console::texts::write_failed), paths.route_host, r.error});
  if (const platform::sys_result r = platform::sync_parent_directory(d, paths.route_host); !r)
    return base::failure{std::string(console::texts::write_failed),
                         platform::parent_directory(paths.route_host), r.error};
  console::show(out, console::texts::step_ok);
  return base::done{};
}

}  // namespace run
