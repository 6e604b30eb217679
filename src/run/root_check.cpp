/*
 * Turns the platform's finding on who else may change a path into success or a failure that stops
 * the run. Both checks go through `judged` and differ in the kind of path end they ask about and
 * in the message they hand over. `run_station` calls the station check only for root, before it
 * resolves links or takes the lock.
 */
#include "run/root_check.h"

#include "console/error_lines.h"
#include "console/texts.h"
#include "platform/disk.h"
#include "platform/others_writable.h"
#include "platform/user_accounts.h"

namespace run {

namespace {

// The place's failure with `message`, or success when root alone may change the way there.
base::status judged(const std::string& host, platform::path_end end, std::string message) {
  const platform::others_writable found = platform::find_others_writable(host, end);
  if (found.who == platform::other_writer::none) return base::done{};
  // Only the group case reads `gid`, and "everyone" has no account to look up, so its name stays
  // empty.
  const std::string name =
      found.who == platform::other_writer::group      ? platform::group_name(found.gid)
      : found.who == platform::other_writer::everyone ? std::string()
                                                      : platform::user_name(found.uid);
  std::string line =
      console::texts::others_may_change(console::from_anywhere(found.place), found.who, name);
  return base::failure{.message = std::move(message), .standard_error = std::move(line)};
}

}  // namespace

bool runs_as_root() {
  return platform::effective_user() == 0;
}

base::status check_config_place(const std::string& shown, const std::string& host) {
  return judged(host, platform::path_end::file_written_by_root_alone,
                console::texts::cannot_open_config(shown));
}

base::status check_station_places(const fbb_paths& paths, bool sort_requested) {
  TRY(judged(paths.route.host, platform::path_end::file_of_any_owner,
             console::texts::cannot_read_route(paths.route.shown)));
  // The directory is judged, not the report itself, because the report is replaced by renaming a
  // new file over it there.
  TRY(judged(platform::parent_directory(paths.report.host), platform::path_end::directory,
             console::texts::cannot_open_report(paths.report.shown)));
  // Without /S no run files are made in the current directory, so its permissions don't matter.
  if (sort_requested)
    TRY(judged(".", platform::path_end::directory, std::string(console::texts::run_write_failed)));
  return base::done{};
}

}  // namespace run
