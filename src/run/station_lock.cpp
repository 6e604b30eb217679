#include "run/station_lock.h"

#include <cerrno>
#include <string>

#include "console/error_lines.h"
#include "console/texts.h"
#include "platform/current_directory.h"

namespace run {

namespace {

// The busy directory as the message names it: the route file's directory by its DOS path
// (the route path without its name), else the host path of the current directory.
std::string shown_directory(const fbb_paths& paths, bool route_dir) {
  if (route_dir) {
    const std::string& route = paths.route.shown;
    const size_t name = route.size() >= 10 ? route.size() - 10 : 0;  // "HROUTE.SYS"
    if (name > 0) return route.substr(0, name);
  }
  return platform::current_directory();
}

// The directory as it was resolved, opened following no link, and locked.
platform::dir_lock lock_resolved(platform::disk& d, const platform::link_target& resolved) {
  if (resolved.error != 0)
    return platform::lock_open_directory(d, platform::file_handle::failed(resolved.error));
  return platform::lock_open_directory(
      d, platform::open_directory_no_links(d, resolved.path, &resolved.id));
}

}  // namespace

base::outcome<station_lock> lock_station(const fbb_paths& paths, const resolved_dirs& resolved,
                                         bool sort_requested, const console::run_context& io) {
  station_lock lock;
  // The directory HROUTE.SYS is found in, which holds HROUTE.OLD too.
  const std::string route_dir = platform::parent_directory(paths.backup.host);
  lock.route_dir = lock_resolved(io.d, resolved.backup_dir);
  switch (lock.route_dir.outcome) {
    case platform::lock_outcome::held:
      break;
    case platform::lock_outcome::not_opened:
      return base::failure{console::texts::cannot_read_route(paths.route.shown), route_dir,
                           lock.route_dir.error};
    case platform::lock_outcome::busy:
      return base::failure{
          .message = console::texts::station_busy(shown_directory(paths, true)),
          .standard_error = console::texts::lock_held(console::from_anywhere(route_dir))};
    case platform::lock_outcome::unsupported:
      console::tell(io.errors, io.out, console::texts::no_lock(route_dir, lock.route_dir.error));
      break;
  }
  // The directory of the file a symbolic link at HROUTE.SYS names, where the new file goes.
  const std::string target_dir = platform::parent_directory(paths.route.host);
  if (resolved.route_dir.error != 0 ||
      !platform::same_directory(lock.route_dir, resolved.route_dir.path)) {
    lock.target_dir = lock_resolved(io.d, resolved.route_dir);
    switch (lock.target_dir.outcome) {
      case platform::lock_outcome::held:
        break;
      case platform::lock_outcome::not_opened:
        return base::failure{console::texts::cannot_read_route(paths.route.shown), target_dir,
                             lock.target_dir.error};
      case platform::lock_outcome::busy:
        return base::failure{
            .message = console::texts::station_busy(target_dir),
            .standard_error = console::texts::lock_held(console::from_anywhere(target_dir))};
      case platform::lock_outcome::unsupported:
        console::tell(io.errors, io.out,
                      console::texts::no_lock(target_dir, lock.target_dir.error));
        break;
    }
  }
  // The run files go to the current directory; it is locked once, even when it is one of the
  // others under another path.
  if (!sort_requested) return lock;
  for (const platform::dir_lock* held : {&lock.route_dir, &lock.target_dir}) {
    if (platform::same_directory(*held, ".")) {
      lock.run_files_locked = held->outcome == platform::lock_outcome::held;
      return lock;
    }
  }
  lock.sort_dir = platform::lock_directory(io.d, ".");
  switch (lock.sort_dir.outcome) {
    case platform::lock_outcome::held:
      lock.run_files_locked = true;
      break;
    case platform::lock_outcome::busy:
      return base::failure{
          .message = console::texts::station_busy(shown_directory(paths, false)),
          .standard_error = console::texts::lock_held(platform::current_directory())};
    case platform::lock_outcome::not_opened:
    case platform::lock_outcome::unsupported:
      console::tell(io.errors, io.out,
                    console::texts::no_lock(platform::current_directory(), lock.sort_dir.error));
      break;
  }
  return lock;
}

}  // namespace run
