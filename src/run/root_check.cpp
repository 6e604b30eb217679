/*
 * Turns what platform::walk_place finds into refusals. For the station this takes two steps:
 * walk_station_places looks at the disk and keeps the results, and check_station_places later
 * judges those results without walking again. Both must be given the same sort_requested, and the
 * walk must have been made with judging on. The configuration file is walked and judged in one
 * call.
 */
#include "run/root_check.h"

#include "console/error_lines.h"
#include "console/texts.h"
#include "platform/user_accounts.h"

namespace run {

namespace {

// The place's failure with `message`, or success when the walk found it root's alone.
base::status judged(const platform::walked_place& walked, std::string message) {
  const platform::others_writable& found = walked.judged;
  if (found.who == platform::other_writer::none) return base::done{};
  using platform::other_writer;
  // Only a group or a single user has a name to look up. For everyone, or for a place the walk
  // could not judge, the name stays empty and found.error goes into the line as well.
  const std::string name =
      found.who == other_writer::group ? platform::group_name(found.gid)
      : found.who == other_writer::everyone || found.who == other_writer::not_judged
          ? std::string()
          : platform::user_name(found.uid);
  std::string line = console::texts::others_may_change(console::from_anywhere(found.place),
                                                       found.who, name, found.error);
  return base::failure{.message = std::move(message), .standard_error = std::move(line)};
}

}  // namespace

bool runs_as_root() {
  return platform::effective_user() == 0;
}

base::status check_config_place(platform::disk& d, const std::string& shown,
                                const std::string& host) {
  // Judging is always on here, so a caller that wants this only for root's runs must ask
  // runs_as_root first.
  return judged(platform::walk_place(d, host, platform::path_end::file_written_by_root_alone, true),
                console::texts::cannot_open_config(shown));
}

station_places walk_station_places(platform::disk& d, const fbb_paths& paths, bool sort_requested,
                                   bool judging) {
  station_places walked;
  walked.route =
      platform::walk_place(d, paths.route.host, platform::path_end::file_of_any_owner, judging);
  walked.report_dir = platform::walk_place(d, platform::parent_directory(paths.report.host),
                                           platform::path_end::directory, judging);
  // Unlike the two walks above, this one serves the judging alone, so without it current_dir stays
  // as constructed.
  if (sort_requested && judging)
    walked.current_dir = platform::walk_place(d, ".", platform::path_end::directory, judging);
  return walked;
}

base::status check_station_places(const fbb_paths& paths, const station_places& walked,
                                  bool sort_requested) {
  // TRY returns at the first refusal, so the order here decides which message is given when
  // several places fail.
  TRY(judged(walked.route, console::texts::cannot_read_route(paths.route.shown)));
  TRY(judged(walked.report_dir, console::texts::cannot_open_report(paths.report.shown)));
  if (sort_requested)
    TRY(judged(walked.current_dir, std::string(console::texts::run_write_failed)));
  return base::done{};
}

}  // namespace run
