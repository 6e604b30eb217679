#include "run/run_driver.h"

#include <cerrno>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>

#include "console/error_lines.h"
#include "console/interruption.h"
#include "console/texts.h"
#include "dostext/host_path.h"
#include "dostext/text_stream.h"
#include "linesort/line_file.h"
#include "linesort/run_queue.h"
#include "linesort/sort_file.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/kept_files.h"
#include "route/record_store.h"
#include "route/route_pass.h"
#include "run/command_line.h"
#include "run/counted_pass.h"
#include "run/dry_run.h"
#include "run/init_srv.h"
#include "run/place_check.h"
#include "run/report.h"
#include "run/root_check.h"
#include "run/route_name_check.h"
#include "run/route_replacement.h"
#include "run/sorting.h"
#include "run/station_choice.h"
#include "run/station_lock.h"
#include "run/user_switch.h"

namespace run {

namespace {

// The text of --help or --version, which ends with status 1 when standard output does not
// take it all (a full disk, /dev/full).
base::outcome<int> shown_in_full(console::screen& out, std::string_view text) {
  console::show(out, text);
  console::flush_console(out);
  if (const int error = console::write_error(out); error != 0)
    return base::failure{.message = {}, .standard_error = console::texts::output_refused(error)};
  return 0;
}

// A file not found under a drive whose variable is unset: standard error adds that the
// drive is the root, which is most often the reason.
void explain_unmapped_drive(base::failure& f, const fbb_paths& paths,
                            const platform::drive_directories& drives) {
  if (f.error_number != ENOENT && f.error_number != ENOTDIR && f.error_number != EACCES) return;
  const std::pair<const std::string&, const std::string&> places[] = {
      {paths.route.shown, paths.route.host}, {paths.report.shown, paths.report.host}};
  for (const auto& [dos, host] : places) {
    const char letter = dostext::unmapped_drive(drives, dos);
    const bool on_the_way =
        host == f.host_path || host.starts_with(f.host_path + "/") ||
        platform::parent_directory(host) == platform::parent_directory(f.host_path);
    if (letter == '\0' || f.host_path.empty() || !on_the_way) continue;
    f.standard_error = console::texts::under_unset_drive(console::from_anywhere(f.host_path),
                                                         f.error_number, letter);
    f.error_number = 0;
    return;
  }
}

// Help, version and usage errors answer before anything is opened.
std::optional<base::outcome<int>> answer_without_a_run(const command_line& asked,
                                                       console::screen& out) {
  switch (asked.what) {
    case command_line::asks::help:
      return shown_in_full(out, console::texts::usage());
    case command_line::asks::version:
      return shown_in_full(out, console::texts::version());
    case command_line::asks::usage_error:
      return base::failure{
          .message = {},
          .standard_error =
              asked.meant_sort        ? console::texts::usage_error_sort(asked.not_understood)
              : !asked.lacks_argument ? console::texts::usage_error(asked.not_understood)
              : asked.not_understood == "-u" || asked.not_understood == "--user"
                  ? console::texts::usage_lacks_user(asked.not_understood)
                  : console::texts::usage_lacks_file(asked.not_understood),
          .exit_status = 2};
    case command_line::asks::run:
      break;
  }
  return std::nullopt;
}

// The run on the station's files, from the lock to the end.
base::outcome<int> run_station(const command_line& asked, fbb_paths paths,
                               const std::string& config_host, const console::run_context& io) {
  // One walk over each of the station's places judges it and resolves it. Root works only
  // where root alone can change things; a dry run as well, since it shows what it reads.
  const station_places walked = walk_station_places(io.d, paths, asked.sort, runs_as_root());
  if (runs_as_root()) TRY(check_station_places(paths, walked, asked.sort));
  // A symbolic link at HROUTE.SYS: the file it finally names is the route file, found by the
  // walk before anything is locked or changed; HROUTE.OLD stays beside the link. The walk
  // found the directories at the same moment, and from then on they are only opened without
  // following links, and only as the very directories the walk found: every later step works
  // in the directories found then, on the file found then.
  const platform::link_target& route_file = walked.route.final_file;
  if (route_file.error != 0)
    return base::failure{console::texts::cannot_read_route(paths.route.shown), paths.route.host,
                         route_file.error};
  // A route file under a name the run clears, or that is the report or the configuration,
  // would be lost; and no clearing of leftovers ever takes it, or its backup once made, or
  // the new route file once in place: each is kept as the very file the run opened or made.
  TRY(check_route_name(io.d, paths, route_file.path, config_host, asked.sort));
  platform::kept_files kept;
  kept.keep(route_file.id);
  paths.route.host = route_file.path;
  const resolved_dirs resolved{walked.route.named_directory, walked.route.final_directory};
  const platform::link_target& report_dir = walked.report_dir.final_directory;
  const station_lock lock = TRY(lock_station(paths, resolved, asked.sort, io));
  TRY(console::stop_if_interrupted());
  if (!asked.dry_run) name_unlocked_leftovers(paths, lock, asked.sort, io);

  platform::file_handle route_fd = platform::open_regular_at(
      io.d, lock.route_file_directory(), platform::base_name(paths.route.host), &route_file.id);
  if (!route_fd.valid())
    return base::failure{console::texts::cannot_read_route(paths.route.shown), paths.route.host,
                         route_fd.error()};
  dostext::text_stream route(io.d, std::move(route_fd), dostext::direction::read, 1 << 16,
                             paths.route.host);

  // A window too narrow for the banner's box gets none, rather than a broken one.
  if (!asked.quiet && console::row_fits(io.out, console::texts::banner_columns))
    console::show_message_line(io.out, console::texts::banner());
  console::show(io.out, asked.sort ? console::texts::sort_on : console::texts::sort_off);
  console::show(io.out, console::texts::run_header(paths.report.shown));
  if (asked.dry_run) {
    const int listed = TRY(dry_run(route, paths.route.shown, io.out));
    return places_would_take_the_run(paths, asked.sort, io) ? listed : 1;
  }
  // The run files of a run killed outright go first, while no other run can be making its
  // own, and before the new route file needs their room. Then the first run file is made, so
  // that a current directory that takes none ends the run before anything has changed.
  int64_t run_counter = 0;
  std::optional<linesort::first_run> first_run;
  if (asked.sort) {
    if (lock.run_files_locked) linesort::clear_leftover_runs(io.d);
    base::outcome<linesort::first_run> made =
        linesort::make_first_run(io.d, run_counter, !lock.run_files_locked);
    if (!made.ok()) return first_run_failure(std::move(made.error()));
    first_run.emplace(std::move(made.value()));
  }

  route::record_store store;
  const route::pass_counters counters = TRY(counted_pass(route, paths.route.shown, store, io.out));
  // The route file stays open, marked as the read gave its end: lines appended from then on
  // must keep the new file out.
  base::outcome<platform::file_mark> route_end = dostext::read_to_end_mark(route);
  if (!route_end.ok())
    return base::because(console::texts::cannot_read_route(paths.route.shown), route_end.error());
  // Up to here nothing has changed; from the backup until the new file is in place an
  // interruption waits.
  TRY(console::stop_if_interrupted());

  const route_dirs dirs{lock.backup_directory(), lock.route_file_directory(),
                        lock.backup_directory_locked(), lock.route_file_directory_locked(),
                        resolved.backup_dir.id == resolved.route_dir.id};
  // HROUTE.OLD is the route file under a second name, kept already, or a copy of it.
  if (const std::optional<platform::file_id> copy = TRY(keep_backup(paths, dirs, route.file(), io)))
    kept.keep(*copy);
  int exit_status = 0;
  if (!asked.sort) {
    kept.keep(TRY(replace_route_file(store, paths, dirs, route, route_end.value(), io)));
    dostext::close_stream(route);
    TRY(console::stop_if_interrupted());
  } else {
    // HROUTE.SYS changes once: the sorted result takes its place, read from the cleaned file
    // that never had its name, and only while the route file is as the pass read it.
    platform::file_handle cleaned =
        TRY(write_cleaned_for_sort(store, paths, dirs, route, route_end.value(), io));
    TRY(console::stop_if_interrupted());
    const linesort::sort_path route_sorted{paths.route.shown, paths.route.host,
                                           lock.route_file_directory(), nullptr,
                                           lock.route_file_directory_locked()};
    const linesort::source_watch route_watch{&route.file(), route_end.value(), route_sorted, true,
                                             final_ctrl_z(route, route_end.value())};
    const linesort::placed_result sorted =
        TRY(sort_file(route_sorted, route_sorted, run_counter, io,
                      {.source_file = std::move(cleaned),
                       .first = &*first_run,
                       .watch = &route_watch,
                       .random_run_names = !lock.run_files_locked}));
    // Kept out, the sorted result leaves HROUTE.SYS the route file, kept already.
    if (sorted.file) kept.keep(*sorted.file);
    dostext::close_stream(route);
    if (sorted.trouble) {
      console::tell_failure(io.errors, io.out, *sorted.trouble);
      exit_status = 1;
    }
    TRY(console::stop_if_interrupted());
  }

  TRY(write_report(paths.report.shown, paths.report.host, report_dir,
                   console::texts::program_title(), platform::now(), counters, io));
  if (console::interrupted()) {
    // The report was let finish; the closing text says the run was interrupted instead.
    console::show(io.out, console::texts::step_ok);
    return console::interruption_failure();
  }
  console::show(io.out, console::texts::run_complete);
  return exit_status;
}

}  // namespace

base::outcome<int> run_driver(int argc, char** argv, const console::run_context& io) {
  const command_line asked = read_command_line(argc, argv);
  if (std::optional<base::outcome<int>> answer = answer_without_a_run(asked, io.out))
    return std::move(*answer);
  // The user to act as is taken before anything of the station is read.
  if (asked.user_given) TRY(act_as_user(asked.user));
  if (asked.quiet) console::be_quiet(io.out);
  // On a terminal and in a log no name of the station's files may act on the terminal or
  // split a line; a console redirected without -q keeps every byte.
  console::texts::show_paths_escaped(!console::keeps_every_byte(io.out));
  // The environment is read once, here: every later step takes what it needs from this.
  const platform::environment env = platform::read_environment();

  // A log's first line names the configuration the run uses, or looked for in vain.
  std::string config_used;
  base::outcome<fbb_paths> chosen = choose_station(asked.config_given, asked.config_file, argc,
                                                   argv, env, io.d, config_used, runs_as_root());
  if (asked.quiet) console::show(io.out, console::texts::log_start(platform::now(), config_used));
  // An argument that does nothing is told, after a log's first line, and the run goes on.
  for (const ignored_argument& a : asked.ignored)
    console::tell(io.errors, io.out,
                  a.sort_switch ? console::texts::late_sort_switch(a.text)
                                : console::texts::ignored_argument(a.text));
  const fbb_paths paths = TRY(std::move(chosen));
  base::outcome<int> ran = run_station(asked, paths, config_used, io);
  if (!ran.ok()) explain_unmapped_drive(ran.error(), paths, env.drives);
  return ran;
}

}  // namespace run
