#include "run/run_driver.h"

#include <ctime>
#include <string>

#include "console/interruption.h"
#include "console/texts.h"
#include "dostext/text_stream.h"
#include "linesort/run_queue.h"
#include "linesort/sort_file.h"
#include "platform/link_target.h"
#include "route/record_store.h"
#include "route/route_pass.h"
#include "route/write_store.h"
#include "run/command_line.h"
#include "run/dry_run.h"
#include "run/report.h"
#include "run/route_replacement.h"
#include "run/station_choice.h"
#include "run/station_lock.h"

namespace run {

namespace {

// Help, version and usage errors answer before anything is opened.
std::optional<base::outcome<int>> answer_without_a_run(const command_line& asked,
                                                       console::screen& out) {
  switch (asked.what) {
    case command_line::asks::help:
      console::show(out, console::texts::usage());
      return 0;
    case command_line::asks::version:
      console::show(out, console::texts::version());
      return 0;
    case command_line::asks::usage_error:
      return base::failure{
          .message = {},
          .standard_error = asked.lacks_argument
                                ? console::texts::usage_lacks_file(asked.not_understood)
                                : console::texts::usage_error(asked.not_understood),
          .exit_status = 2};
    case command_line::asks::run:
      break;
  }
  return std::nullopt;
}

}  // namespace

base::outcome<int> run_driver(int argc, char** argv, console::screen& out,
                              console::error_lines& errors, platform::disk& d) {
  const command_line asked = read_command_line(argc, argv);
  if (std::optional<base::outcome<int>> answer = answer_without_a_run(asked, out))
    return std::move(*answer);
  if (asked.quiet) console::be_quiet(out);

  fbb_paths paths = TRY(choose_station(asked.config_given, asked.config_file, argc, argv, d));
  // A symbolic link at HROUTE.SYS: the file it finally names is the route file, found once
  // before anything is locked or changed; HROUTE.OLD stays beside the link.
  const platform::link_target route_file = platform::final_target(paths.route_host);
  if (route_file.error != 0)
    return base::failure{console::texts::cannot_read_route(paths.route_path), paths.route_host,
                         route_file.error};
  paths.route_host = route_file.path;
  const station_lock lock = TRY(lock_station(paths, asked.sort, out, errors, d));
  TRY(console::stop_if_interrupted());

  base::outcome<dostext::text_stream> opened = dostext::open_stream(d, paths.route_host);
  if (!opened.ok())
    return base::because(console::texts::cannot_read_route(paths.route_path), opened.error());
  dostext::text_stream& route = opened.value();
  route.set_ctrl_z(paths.route_ctrl_z);

  if (!asked.quiet) console::show_message_line(out, console::texts::banner());
  console::show(out, asked.sort ? console::texts::sort_on : console::texts::sort_off);
  console::show(out, console::texts::run_header(paths.report_path));
  if (asked.dry_run) return dry_run(route, paths.route_path, out);
  // The run files of a run killed outright go first, while no other run can be making its
  // own, and before the new route file needs their room.
  if (asked.sort && lock.run_files_locked) linesort::clear_leftover_runs(d);

  route::record_store store;
  const route::pass_counters counters = TRY(route::route_pass(route, paths.route_path, store, out));
  // The route file stays open, marked as the read gave its end: lines appended from then on
  // must keep the new file out.
  base::outcome<platform::file_mark> route_end = dostext::read_to_end_mark(route);
  if (!route_end.ok())
    return base::because(console::texts::cannot_read_route(paths.route_path), route_end.error());
  // Up to here nothing has changed; from the backup until the new file is in place an
  // interruption waits.
  TRY(console::stop_if_interrupted());

  TRY(keep_backup(paths, route.file(), out, d));
  TRY(replace_route_file(store, paths, route, route_end.value(), out, d));
  dostext::close_stream(route);
  TRY(console::stop_if_interrupted());

  int exit_status = 0;
  if (asked.sort) {
    int64_t run_counter = 0;
    const linesort::sort_path route_file{paths.route_path, paths.route_host};
    const std::optional<base::failure> trouble =
        TRY(linesort::sort_file(route_file, route_file, run_counter, out, d));
    if (trouble) {
      console::tell_failure(errors, out, *trouble);
      exit_status = 1;
    }
    TRY(console::stop_if_interrupted());
  }

  TRY(write_report(paths.report_path, paths.report_host, console::texts::program_title(),
                   std::time(nullptr), counters, out, d));
  if (console::interrupted()) {
    // The report was let finish; the closing text says the run was interrupted instead.
    console::show(out, console::texts::step_ok);
    return console::interruption_failure();
  }
  console::show(out, console::texts::run_complete);
  return exit_status;
}

}  // namespace run
