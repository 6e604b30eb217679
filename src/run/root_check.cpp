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
  using console::texts::other_writer;
  std::string line;
  const std::string place = console::from_anywhere(found.place);
  switch (found.who) {
    case platform::other_writer::none:
      return base::done{};
    case platform::other_writer::owner:
      line = console::texts::others_may_change(place, other_writer::user,
                                               platform::user_name(found.uid));
      break;
    case platform::other_writer::link:
      line = console::texts::others_may_change(place, other_writer::link,
                                               platform::user_name(found.uid));
      break;
    case platform::other_writer::acl_user:
      line = console::texts::others_may_change(place, other_writer::acl_user,
                                               platform::user_name(found.uid));
      break;
    case platform::other_writer::group:
      line = console::texts::others_may_change(place, other_writer::group,
                                               platform::group_name(found.gid));
      break;
    case platform::other_writer::everyone:
      line = console::texts::others_may_change(place, other_writer::everyone, {});
      break;
  }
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
  TRY(judged(platform::parent_directory(paths.report.host), platform::path_end::directory,
             console::texts::cannot_open_report(paths.report.shown)));
  if (sort_requested)
    TRY(judged(".", platform::path_end::directory, std::string(console::texts::run_write_failed)));
  return base::done{};
}

}  // namespace run
