#include "run/station_lock.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include "console/error_lines.h"
#include "console/texts.h"
#include "linesort/run_queue.h"
#include "platform/current_directory.h"
#include "platform/dir_entries.h"
#include "platform/replacement.h"
#include "platform/temp_beside.h"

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
  platform::look_answer one{};
  if (resolved.route_dir.error == 0) {
    one = platform::same_directory(io.d, lock.route_dir, resolved.route_dir.path);
    // Taken for another directory, it would be locked once more and meet this run's own lock.
    if (!one.looked())
      return base::failure{console::texts::cannot_read_route(paths.route.shown),
                           resolved.route_dir.path, one.error};
  }
  if (!one.yes) {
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
    const platform::look_answer here = platform::same_directory(io.d, *held, ".");
    // Unknown, the current directory could be one locked already: the run files' place could
    // not be made ready.
    if (!here.looked())
      return base::failure{std::string(console::texts::run_write_failed),
                           platform::current_directory(), here.error};
    if (here.yes) {
      lock.current = held == &lock.route_dir ? current_is::route_dir : current_is::target_dir;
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

namespace {

// Whether `name` is a new file a run makes beside `base` (the fixed or a random name).
bool made_beside(const std::string& name, const std::string& base) {
  return name == platform::fixed_temp_name(base) || platform::is_temp_name(name, base);
}

// Whether `name` is a run file's: "%tmp" and digits, or and six letters and digits.
bool run_file_like(const std::string& name) {
  const auto alphanumeric = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  };
  return linesort::is_run_file_name(name) ||
         (name.size() == 10 && name.starts_with("%tmp") &&
          std::all_of(name.begin() + 4, name.end(), alphanumeric));
}

void name_in(platform::dir_ref dir, const std::string& host_dir, bool beside_route,
             const fbb_paths& paths, bool run_files, const console::run_context& io) {
  std::vector<platform::dir_entry> entries;
  platform::list_directory_at(io.d, dir, ".", entries);
  // Only regular files: a run makes nothing else.
  std::vector<std::string> left;
  for (const platform::dir_entry& entry : entries) {
    if (entry.kind != platform::entry_kind::regular) continue;
    if ((beside_route && (made_beside(entry.name, platform::base_name(paths.route.host)) ||
                          made_beside(entry.name, platform::base_name(paths.backup.host)))) ||
        (run_files && run_file_like(entry.name)))
      left.push_back(entry.name);
  }
  std::sort(left.begin(), left.end());
  std::string names;
  for (const std::string& name : left) names += (names.empty() ? "" : " ") + name;
  if (!names.empty())
    console::tell(io.errors, io.out, console::texts::unlocked_leftovers(host_dir, names));
}

}  // namespace

void name_unlocked_leftovers(const fbb_paths& paths, const station_lock& lock, bool sort_requested,
                             const console::run_context& io) {
  const bool route_dir_open = lock.route_dir.directory.valid();
  const bool target_dir_open = lock.target_dir.directory.valid();
  const bool cwd_is_route = route_dir_open && lock.current == current_is::route_dir;
  const bool cwd_is_target = target_dir_open && lock.current == current_is::target_dir;
  const bool runs_unlocked = sort_requested && !lock.run_files_locked;
  if (route_dir_open && !lock.backup_directory_locked())
    name_in(&lock.route_dir.directory, platform::parent_directory(paths.backup.host), true, paths,
            runs_unlocked && cwd_is_route, io);
  if (target_dir_open && lock.target_dir.outcome != platform::lock_outcome::held)
    name_in(&lock.target_dir.directory, platform::parent_directory(paths.route.host), true, paths,
            runs_unlocked && cwd_is_target && !cwd_is_route, io);
  if (runs_unlocked && !cwd_is_route && !cwd_is_target)
    name_in(nullptr, platform::current_directory(), false, paths, true, io);
}

}  // namespace run
