#include "run/report.h"

#include <cerrno>

#include "base/decimal.h"
#include "console/texts.h"
#include "dostext/text_stream.h"
#include "platform/clock.h"
#include "platform/temp_beside.h"

namespace run {

std::string report_text(std::string_view program_title, std::time_t when,
                        const route::pass_counters& counters) {
  const std::tm local = platform::local_time(when);
  char stamp[80];
  const size_t stamp_length = std::strftime(stamp, sizeof stamp, "%d/%m/%Y ore %H.%M.%S", &local);

  std::string text = "\n";
  text.append(program_title);
  text += "\n\n";
  text.append(stamp, stamp_length);
  text += "\nNumero record : ";
  base::append_decimal(text, counters.total);
  text += "\nRecord validi : ";
  base::append_decimal(text, counters.total - counters.discarded);
  text += "\nRecord nulli  : ";
  base::append_decimal(text, counters.discarded);
  text += "\nRecord doppi  : ";
  base::append_decimal(text, counters.duplicates);
  return text;
}

base::status write_report(std::string_view report_path, const std::string& host_path,
                          std::string_view program_title, std::time_t when,
                          const route::pass_counters& counters, console::screen& out,
                          platform::disk& d) {
  console::show(out, console::texts::creating_report(report_path));
  const std::string cannot_open = console::texts::cannot_open_report(report_path);
  // A directory at the report's name is no report to replace.
  if (const platform::sys_result r = platform::may_be_replaced(host_path); !r)
    return base::failure{cannot_open, host_path, r.error};
  // A new file beside the report, renamed over it: the report is the old one or the new one,
  // whole. Its directory is not locked, so the temporary's name is random, and it stays
  // locked until renamed, which tells a live run's temporary from a killed run's leftover.
  platform::remove_dead_temps(d, host_path);
  const platform::file_owner owner = platform::owner_of_regular(host_path);
  platform::temp_file temp =
      platform::create_temp_beside(d, host_path, owner.known ? owner.mode : 0666);
  if (!temp.file.valid()) return base::failure{cannot_open, temp.path, temp.file.error()};
  const std::string& fresh = temp.path;
  dostext::text_stream file(d, std::move(temp.file), dostext::direction::write, 1 << 16, fresh);
  const auto abandon = [&](base::failure f) {
    dostext::close_stream(file);
    platform::remove_file(d, fresh);
    return f;
  };
  const std::string write_failed(console::texts::write_failed);
  if (const platform::sys_result r = platform::apply_owner(file.file(), owner); !r)
    return abandon(base::failure{write_failed, fresh, r.error});
  dostext::write_text(file, report_text(program_title, when, counters));
  // A report that did not reach the disk is a failed write, not a complete run.
  if (!dostext::sync_stream(file) || !dostext::close_stream(file))
    return abandon(dostext::stream_failure(file, write_failed));
  if (const platform::sys_result r = platform::rename_replacing(d, fresh, host_path); !r) {
    // A directory put at the name meanwhile is a report that cannot be made as well.
    return abandon(
        base::failure{r.error == EISDIR ? cannot_open : write_failed, host_path, r.error});
  }
  if (const platform::sys_result r = platform::sync_parent_directory(d, host_path); !r)
    return base::failure{write_failed, platform::parent_directory(host_path), r.error};
  return base::done{};
}

}  // namespace run
