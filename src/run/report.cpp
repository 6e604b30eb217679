#include "run/report.h"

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
  std::optional<dostext::text_stream> file =
      dostext::open_stream(d, host_path, dostext::open_mode::write_text);
  if (!file) return base::failure{console::texts::cannot_open_report(report_path)};
  dostext::write_text(*file, report_text(program_title, when, counters));
  // A report that did not reach the disk is a failed write, not a complete run.
  if (!dostext::sync_stream(*file) || !dostext::close_stream(*file) ||
      !platform::sync_parent_directory(d, host_path))
    return base::failure{std::string(console::texts::write_failed)};
  return base::done{};
}

}  // namespace run
