/*
 * Composes the closing report from the pass counters and puts it on disk. The text is built whole
 * in memory, then written in one go, and success is returned only once the file is synced and
 * closed and its directory synced. Messages name report_path, while host_path is the one opened.
 */
#include "maintenance/report.h"

#include "maintenance/write_store.h"
#include "textio/decimal.h"
#include "textio/text_stream.h"

namespace maintenance {

std::string report_text(std::string_view program_title, std::time_t when,
                        const pass_counters& counters) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[80];
  const size_t stamp_length = std::strftime(stamp, sizeof stamp, "%d/%m/%Y ore %H.%M.%S", &local);

  std::string text = "\n";
  text.append(program_title);
  text += "\n\n";
  text.append(stamp, stamp_length);
  text += "\nNumero record : ";
  textio::append_decimal(text, counters.total);
  text += "\nRecord validi : ";
  // Duplicates are already among the discarded, so they are not subtracted again: 10 lines with 3
  // discarded, 1 of them a duplicate, give 7 valid.
  textio::append_decimal(text, counters.total - counters.discarded);
  text += "\nRecord nulli  : ";
  textio::append_decimal(text, counters.discarded);
  text += "\nRecord doppi  : ";
  textio::append_decimal(text, counters.duplicates);
  return text;
}

textio::status write_report(std::string_view report_path, const std::string& host_path,
                            std::string_view program_title, std::time_t when,
                            const pass_counters& counters, textio::console& out, textio::disk& d) {
  textio::show(out, "\nCreo il file di report " + std::string(report_path));
  std::optional<textio::text_stream> file =
      textio::open_stream(d, host_path, textio::open_mode::write_text);
  // Failing to open names the file; any later failure gives the general write message instead.
  if (!file) return textio::failure{"\nNon riesco ad aprire " + std::string(report_path)};
  textio::write_text(*file, report_text(program_title, when, counters));
  // A report that did not reach the disk is a failed write, not a complete run.
  if (!textio::sync_stream(*file) || !textio::close_stream(*file) ||
      !textio::sync_parent_directory(d, host_path))
    return write_failure();
  return textio::done{};
}

}  // namespace maintenance
