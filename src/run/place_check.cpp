/*
 * Puts each place to the platform layer in turn and tells the user of every nonzero error number
 * it gets back. A place that refuses does not stop the later checks, so one dry run shows all the
 * obstacles at once. The answers meet in a single flag that starts true and that the shared lambda
 * can only clear.
 */
#include "run/place_check.h"

#include <string>
#include <string_view>

#include "console/error_lines.h"
#include "console/texts.h"
#include "platform/disk.h"
#include "platform/write_check.h"

namespace run {

bool places_would_take_the_run(const fbb_paths& paths, bool sort_requested,
                               const console::run_context& io) {
  bool all_take = true;
  const auto check = [&](const std::string& host, std::string_view what, int error) {
    if (error == 0) return;
    console::tell(io.errors, io.out,
                  console::texts::would_fail(console::from_anywhere(host), what, error));
    all_take = false;
  };
  const std::string route_dir = platform::parent_directory(paths.route.host);
  check(route_dir, console::texts::place_route_dir, platform::directory_refuses(io.d, route_dir));
  // HROUTE.OLD stays beside a symbolic link at HROUTE.SYS, in a directory of its own.
  const std::string backup_dir = platform::parent_directory(paths.backup.host);
  // The two paths are compared as text, so where both files share a directory a refusal there is
  // told once, not twice.
  if (backup_dir != route_dir)
    check(backup_dir, console::texts::place_backup_dir,
          platform::directory_refuses(io.d, backup_dir));
  check(paths.backup.host, console::texts::place_backup,
        platform::entry_refuses_replacing(io.d, paths.backup.host));
  const std::string report_dir = platform::parent_directory(paths.report.host);
  check(report_dir, console::texts::place_report_dir,
        platform::directory_refuses(io.d, report_dir));
  check(paths.report.host, console::texts::place_report,
        platform::entry_refuses_replacing(io.d, paths.report.host));
  // The current directory matters only to a run that sorts.
  if (sort_requested)
    check(".", console::texts::place_run_dir, platform::directory_refuses(io.d, "."));
  return all_take;
}

}  // namespace run
