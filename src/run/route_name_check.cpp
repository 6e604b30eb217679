/*
 * Holds the route file's final name against the names the run uses for its own files. A name is
 * compared first, and the disk is asked whether two directories are one only when the name fits. A
 * proven clash refuses at once with its own reason, while a look that failed is only remembered
 * and refuses at the end.
 */
#include "run/route_name_check.h"

#include "console/error_lines.h"
#include "console/texts.h"
#include "linesort/run_queue.h"
#include "platform/disk.h"
#include "platform/place_identity.h"
#include "platform/replacement.h"
#include "platform/temp_beside.h"

namespace run {

namespace {

// "/srv/FBB/HROUTE.SYS" gives "HROUTE.SYS"; a path without a slash is returned whole.
std::string name_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

base::status check_route_name(platform::disk& d, const fbb_paths& paths,
                              const std::string& final_route, const std::string& config_host,
                              bool sort_requested) {
  const std::string shown = console::from_anywhere(final_route);
  const auto refused = [&](std::string line) {
    return base::failure{.message = console::texts::cannot_read_route(paths.route.shown),
                         .standard_error = std::move(line)};
  };
  // Whether two places are one; a look that failed refuses the run, since the route file
  // could then be any of them.
  std::string unjudged;
  const auto same = [&](const std::string& a, const std::string& b) {
    const platform::place_match m = platform::same_place(d, a, b);
    // Only the first failed look is kept. The caller sees just m.same, so success may be returned
    // only after unjudged has been tested.
    if (m.error != 0 && unjudged.empty())
      unjudged = console::texts::route_not_judged(console::from_anywhere(m.place), m.error);
    return m.same;
  };
  const std::string directory = platform::parent_directory(final_route);
  const std::string name = name_of(final_route);
  // The new files written beside HROUTE.OLD and beside the route file's own name.
  for (const std::string* beside : {&paths.backup.host, &paths.route.host}) {
    // For a backup named HROUTE.OLD this is HROUTE.OLD.%new, so a link at HROUTE.SYS that leads to
    // that name in the backup's directory is refused.
    const std::string fresh = platform::fixed_temp_name(*beside);
    if (name == name_of(fresh) && same(directory, platform::parent_directory(*beside)))
      return refused(console::texts::route_is_scratch(shown, name_of(fresh)));
  }
  const std::string report_name = name_of(paths.report.host);
  // The report's temporary has no fixed name, so the name is matched by its form.
  if (platform::is_temp_name(name, report_name) &&
      same(directory, platform::parent_directory(paths.report.host)))
    return refused(console::texts::route_is_scratch(shown, report_name + ".%..."));
  if (sort_requested && linesort::is_run_file_name(name) && same(directory, "."))
    return refused(console::texts::route_is_scratch(shown, "%tmpN"));
  // From here whole files are compared, not names, so a second name of the report is caught too.
  if (same(final_route, paths.report.host))
    return refused(
        console::texts::route_is_report(shown, console::from_anywhere(paths.report.host)));
  // An empty config_host skips this comparison.
  if (!config_host.empty() && same(final_route, config_host))
    return refused(console::texts::route_is_config(shown, console::from_anywhere(config_host)));
  if (!unjudged.empty()) return refused(std::move(unjudged));
  return base::done{};
}

}  // namespace run
