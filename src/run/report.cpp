#include "run/report.h"

#include <cerrno>

#include "base/decimal.h"
#include "console/texts.h"
#include "dostext/text_stream.h"
#include "platform/clock.h"
#include "platform/replacement.h"
#include "platform/temp_beside.h"
#include "run/causes.h"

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
                          const platform::link_target& report_dir, std::string_view program_title,
                          std::time_t when, const route::pass_counters& counters,
                          const console::run_context& io) {
  console::show(io.out, console::texts::creating_report(report_path));
  const auto cannot_open = [&](std::string host, int error_number) {
    return told(base::caused(base::failed_step::report_open, std::string(report_path),
                             {{}, std::move(host), error_number}));
  };
  // The directory as it was resolved when the run began, opened following no link.
  if (report_dir.error != 0) return cannot_open(host_path, report_dir.error);
  const platform::file_handle dir =
      platform::open_directory_no_links(io.d, report_dir.path, &report_dir.id);
  if (!dir.valid()) return cannot_open(host_path, dir.error());
  const std::string name = platform::base_name(host_path);
  const auto beside = [&](const std::string& entry) {
    return platform::sibling_path(host_path, entry);
  };
  // A directory at the report's name is no report to replace.
  if (const platform::sys_result r = platform::may_be_replaced_at(io.d, &dir, name); !r)
    return cannot_open(host_path, r.error);
  // A new file beside the report, renamed over it: the report is the old one or the new one,
  // whole. Its directory is not locked, so the temporary's name is random, and it stays
  // locked until renamed, which tells a live run's temporary from a killed run's leftover;
  // it is renamed only while its name still names it.
  const platform::file_owner owner = platform::owner_of_regular_at(io.d, &dir, name);
  platform::replacement fresh = platform::begin_replacement(
      io.d, &dir, name, owner, 0666,
      {.naming = platform::temp_naming::random_locked, .only_while_named = true});
  // A temporary that could not be made may have no name of its own.
  const std::string fresh_host = fresh.temp_name == name ? host_path : beside(fresh.temp_name);
  if (!fresh.made)
    return told_replacement(replaced::report, fresh.made, report_path, fresh_host, host_path);
  dostext::text_stream file(io.d, std::move(fresh.file), dostext::direction::write, 1 << 16,
                            fresh_host);
  dostext::write_text(file, report_text(program_title, when, counters));
  fresh.file = dostext::release_stream(file);
  // A report that did not reach the disk is a failed write, not a complete run.
  if (file.error())
    return told(base::caused(base::failed_step::file_write, {}, dostext::stream_failure(file, {})));
  if (const platform::replace_outcome placed = platform::commit_replacement(io.d, fresh); !placed)
    return told_replacement(replaced::report, placed, report_path, fresh_host, host_path);
  return base::done{};
}

}  // namespace run
