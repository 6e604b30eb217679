#include "run/init_srv.h"

#include "base/white_space.h"
#include "console/error_lines.h"
#include "console/texts.h"
#include "dostext/dos_path.h"
#include "dostext/host_path.h"
#include "dostext/text_stream.h"

namespace run {

namespace {

constexpr size_t kConfigLineCapacity = 80;
constexpr int kSystemDirLine = 5;
constexpr int kReportLine = 14;

// The first word of a line read as a C string: the first run of non-white bytes after any
// leading white space, ending at a NUL at the latest. Empty when the line has none.
std::string first_word(std::string_view line) {
  line = line.substr(0, line.find('\0'));
  size_t start = 0;
  while (start < line.size() && base::is_white(line[start])) ++start;
  size_t end = start;
  while (end < line.size() && !base::is_white(line[end])) ++end;
  return std::string(line.substr(start, end - start));
}

// The drive and directory of `path` with the name and extension given.
std::string renamed(std::string_view path, const char* name, const char* extension) {
  dostext::dos_path_parts parts = dostext::split_path(path);
  parts.name = name;
  parts.extension = extension;
  return dostext::join_path(parts);
}

}  // namespace

std::string config_path(std::string_view own_path) {
  return renamed(own_path, "INIT", ".SRV");
}

base::outcome<fbb_config> read_fbb_config(platform::disk& d, const std::string& path,
                                          const std::string& host) {
  base::outcome<dostext::text_stream> opened = dostext::open_stream(d, host);
  if (!opened.ok()) return base::because(console::texts::cannot_open_config(path), opened.error());
  dostext::text_stream& stream = opened.value();

  fbb_config config;
  dostext::line_buffer line(kConfigLineCapacity);
  int meaningful = 0;
  while (dostext::read_line(stream, line)) {
    const char first = line.bytes[0];
    if (first == '\0' || first == '#' || first == '\n') continue;
    ++meaningful;
    if (meaningful == kSystemDirLine) config.system_dir = first_word(line.view());
    if (meaningful == kReportLine) {
      config.report_path = renamed(first_word(line.view()), "VASKEL", ".RES");
      break;
    }
  }
  // A read failure ends the lines early: the system's answer says why.
  if (stream.error())
    return dostext::stream_failure(stream, console::texts::cannot_open_config(path));
  dostext::close_stream(stream);
  if (meaningful < kReportLine)
    return base::failure{.message = console::texts::cannot_open_config(path),
                         .standard_error = console::texts::config_too_short(
                             console::from_anywhere(host), meaningful)};
  return config;
}

fbb_paths derive_paths(platform::disk& d, const platform::drive_directories& drives,
                       const fbb_config& config) {
  fbb_paths paths;
  paths.system_dir = config.system_dir;
  paths.route.shown = dostext::upper_cased(config.system_dir + "HROUTE.SYS");
  paths.backup.shown = dostext::upper_cased(config.system_dir + "HROUTE.OLD");
  paths.report.shown = dostext::upper_cased(config.report_path);
  paths.route.host = dostext::host_path(d, drives, paths.route.shown);
  paths.backup.host = dostext::host_path(d, drives, paths.backup.shown);
  paths.report.host = dostext::host_path(d, drives, paths.report.shown);
  return paths;
}

}  // namespace run
