#include "run/report.h"

#include <unistd.h>

#include "base/decimal.h"
#include "console/texts.h"
#include "dostext/text_stream.h"

namespace run {

std::string report_text(std::string_view program_title, std::time_t when,
                        const route::pass_counters& counters) {
  std::tm local{};
  localtime_r(&when, &local);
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
  // A new file beside the report, renamed over it: the report is the old one or the new one,
  // whole. Its directory is not locked, so the name is one of this process.
  std::string fresh = host_path + ".%";
  base::append_decimal(fresh, static_cast<int64_t>(::getpid()));
  const platform::file_owner owner = platform::owner_of_regular(host_path);
  base::outcome<dostext::text_stream> made =
      dostext::create_stream(d, fresh, owner.known ? owner.mode : 0666);
  if (!made.ok())
    return base::because(console::texts::cannot_open_report(report_path), made.error());
  dostext::text_stream& file = made.value();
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
  if (const platform::sys_result r = platform::rename_replacing(d, fresh, host_path); !r)
    return abandon(base::failure{write_failed, host_path, r.error});
  if (const platform::sys_result r = platform::sync_parent_directory(d, host_path); !r)
    return base::failure{write_failed, platform::parent_directory(host_path), r.error};
  return base::done{};
}

}  // namespace run
