#include "run/causes.h"

#include <cerrno>
#include <string>

#include "console/texts.h"
#include "platform/current_directory.h"
#include "platform/disk.h"

namespace run {

namespace {

base::failure run_file_refused(std::string_view message, base::failure f) {
  f.message = std::string(message);
  const int e = f.error_number;
  if (e != EACCES && e != EPERM && e != EROFS && e != ENOSPC && e != EDQUOT) return f;
  f.standard_error = console::texts::run_file_refused(platform::current_directory(), f.shown, e);
  f.error_number = 0;
  f.host_path.clear();
  return f;
}

// The sorted result (or its copy) not put in place, at the step it names: the making fails
// on opening the new file, its owner and sync on writing it, the directory's sync on writing
// the destination's directory, the rename and the carrying on writing the destination; a
// route file that changed ends the run with its own message, and one the check could not look
// at with the route file's read message and the system's answer.
base::failure placing_failed(base::failure f) {
  using base::replace_step;
  base::failed_step step = base::failed_step::writing;
  switch (f.replaced) {
    case replace_step::making:
      step = base::failed_step::opening;
      break;
    case replace_step::giving_owner:
    case replace_step::syncing:
      break;
    case replace_step::checking:
    case replace_step::changed_after:
      step = f.replaced == replace_step::checking ? base::failed_step::source_changed
                                                  : base::failed_step::changed_after;
      f.host_path.clear();
      f.error_number = 0;
      break;
    case replace_step::unchecked:
      // The look at the route file being replaced failed: it could not be read.
      step = base::failed_step::route_read;
      f.host_path = f.about;
      break;
    case replace_step::syncing_directory:
      f.host_path = platform::parent_directory(f.about);
      break;
    default:
      f.host_path = f.about;
      break;
  }
  f.step = step;
  f.replaced = replace_step::none;
  return f;
}

}  // namespace

base::failure told(base::failure f) {
  namespace texts = console::texts;
  if (f.step == base::failed_step::placing) f = placing_failed(std::move(f));
  const base::failed_step step = f.step;
  f.step = base::failed_step::none;
  switch (step) {
    case base::failed_step::none:
      break;
    case base::failed_step::route_read:
      f.message = texts::cannot_read_route(f.shown);
      break;
    case base::failed_step::file_write:
      f.message = std::string(texts::write_failed);
      break;
    case base::failed_step::report_open:
      f.message = texts::cannot_open_report(f.shown);
      break;
    case base::failed_step::sort_source:
      f.message = texts::cannot_open_sort_source(f.shown);
      break;
    case base::failed_step::run_file_made:
      return run_file_refused(texts::run_write_failed, std::move(f));
    case base::failed_step::run_file_written:
      f.message = std::string(texts::run_write_failed);
      break;
    case base::failed_step::merge_made:
      return run_file_refused(texts::merge_failed, std::move(f));
    case base::failed_step::merge:
      f.message = std::string(texts::merge_failed);
      break;
    case base::failed_step::opening:
      f.message = texts::error_opening(f.shown);
      break;
    case base::failed_step::reading:
      f.message = texts::error_reading(f.shown);
      break;
    case base::failed_step::writing:
      f.message = texts::error_writing(f.shown);
      break;
    case base::failed_step::source_changed:
      f.message = texts::route_changed(f.shown);
      f.standard_error = texts::route_written_meanwhile(f.about);
      break;
    case base::failed_step::changed_after:
      f.message.clear();
      f.standard_error = texts::route_changed_meanwhile(f.about);
      break;
    case base::failed_step::placing:
      break;
  }
  return f;
}

base::failure told_replacement(replaced what, const platform::replace_outcome& r,
                               std::string_view shown, const std::string& new_host,
                               const std::string& target_host) {
  using platform::replace_step;
  const bool report = what == replaced::report;
  // The report's texts name it; the new route file's text names no file.
  const auto failed = [&](base::failed_step step, std::string host) {
    const bool names = step == base::failed_step::report_open;
    return told(base::caused(step, names ? std::string(shown) : std::string(),
                             {{}, std::move(host), r.error}));
  };
  switch (r.step) {
    case replace_step::making:
      return failed(report ? base::failed_step::report_open : base::failed_step::file_write,
                    new_host);
    case replace_step::giving_owner:
    case replace_step::syncing:
      return failed(base::failed_step::file_write, new_host);
    case replace_step::checking:
    case replace_step::changed_after: {
      base::failure f =
          base::caused(r.step == replace_step::checking ? base::failed_step::source_changed
                                                        : base::failed_step::changed_after,
                       std::string(shown));
      f.about = target_host;
      return told(std::move(f));
    }
    case replace_step::unchecked:
      // The check could not look at the route file: it is told as a route file that cannot be
      // read, with the system's answer.
      return told(base::caused(base::failed_step::route_read, std::string(shown),
                               {{}, target_host, r.error}));
    case replace_step::syncing_directory:
      return failed(base::failed_step::file_write, platform::parent_directory(target_host));
    default:
      // A directory put at the report's name meanwhile is a report that cannot be made.
      return failed(report && r.error == EISDIR ? base::failed_step::report_open
                                                : base::failed_step::file_write,
                    target_host);
  }
}

base::failure told_backup(const platform::replace_outcome& r, const std::string& new_host,
                          const std::string& backup_host) {
  using platform::replace_step;
  switch (r.step) {
    case replace_step::making:
    case replace_step::giving_owner:
    case replace_step::syncing:
      return base::failure{{}, new_host, r.error};
    case replace_step::syncing_directory:
      return base::failure{{}, platform::parent_directory(backup_host), r.error};
    default:
      return base::failure{{}, backup_host, r.error};
  }
}

}  // namespace run
