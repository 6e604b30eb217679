/*
 * Turns the bytes of an fbb.conf into the paths of the route file, its backup and the report. The
 * file is gathered whole in memory, cut into pieces of at most 255 bytes and handed piece by
 * piece, in file order, to a function that fills one shared pair of entries, so a later line
 * replaces an earlier one. The paths are then built from that pair, where absent and empty differ:
 * an absent `data` takes a default directory, an empty one is a failure.
 */
#include "run/fbb_conf.h"

#include "base/letter_fold.h"
#include "base/white_space.h"
#include "console/texts.h"
#include "dostext/host_path.h"
#include "dostext/text_stream.h"

namespace run {

namespace {

// The BBS reads its lines into a buffer of 256 bytes with their terminator.
constexpr size_t kLineBytes = 255;

std::string_view skip_white(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && base::is_white(text[start])) ++start;
  return text.substr(start);
}

// The key of a line is the first four bytes of its first word.
bool key_is(std::string_view word, std::string_view key) {
  return base::equal_folded(word.substr(0, 4), key);
}

// The value of a line, with trailing CR and white space dropped.
std::string value_of(std::string_view line) {
  const size_t equals = line.find('=');
  // A key without "=" still counts as given: `data /dd` makes `data` present but empty, which
  // later fails the station instead of choosing the default.
  if (equals == std::string_view::npos) return {};
  std::string_view value = skip_white(line.substr(equals + 1));
  if (!value.empty() && value.front() == '"') {
    value.remove_prefix(1);
    // Searching from the end keeps inner quotes, so `"/a" b "c"` gives `/a" b "c`. With no second
    // quote the rest of the line stays.
    const size_t last = value.rfind('"');
    if (last != std::string_view::npos) value = value.substr(0, last);
  }
  while (!value.empty() && base::is_white(value.back())) value.remove_suffix(1);
  return std::string(value);
}

void take_line(std::string_view line, linux_station_conf_entries& entries) {
  line = line.substr(0, line.find('\0'));
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  line = skip_white(line);
  if (line.empty() || line.front() == '#') return;
  size_t word_end = 0;
  while (word_end < line.size() && !base::is_white(line[word_end]) && line[word_end] != '=')
    ++word_end;
  const std::string_view word = line.substr(0, word_end);
  // The value is sought in the whole line, since the word may stop at white space before the "=":
  // `data /dd = x` gives `x`.
  if (key_is(word, "DATA")) entries.data = value_of(line);
  if (key_is(word, "IMPO")) entries.import = value_of(line);
}

// The directory part of a path, up to and including its last "/"; empty for a bare name.
std::string directory_of(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

// The name the BBS opens in its data directory, in this letter case only.
constexpr std::string_view kBbsRouteName = "hroute.sys";

}  // namespace

linux_station_conf_entries parse_linux_station_conf(std::string_view bytes) {
  linux_station_conf_entries entries;
  while (!bytes.empty()) {
    const size_t line_end = bytes.find('\n');
    const size_t length =
        line_end == std::string_view::npos ? bytes.size() : std::min(line_end + 1, bytes.size());
    // A line of 300 bytes goes as 255 and then 45. Each round takes at least one byte, because the
    // length counts the line feed, so the loop ends.
    const size_t piece = std::min(length, kLineBytes);
    take_line(bytes.substr(0, piece), entries);
    bytes.remove_prefix(piece);
  }
  return entries;
}

bbs_defaults defaults_of_place(std::string_view place) {
  return place == "/usr/local/etc/ax25/fbb/fbb.conf" || place == "/usr/local/etc/ax25/fbb.conf"
             ? bbs_defaults::usr_local
             : bbs_defaults::var;
}

base::outcome<fbb_paths> linux_station_paths(platform::disk& d,
                                             const linux_station_conf_entries& entries,
                                             const std::string& path, bbs_defaults defaults) {
  // Has to come before the look at the last byte of `data` below, which needs a string with at
  // least one byte.
  if (entries.data && entries.data->empty())
    return base::failure{.message = console::texts::cannot_open_config(path),
                         .standard_error = console::texts::empty_data_entry(path)};
  const std::string prefix = defaults == bbs_defaults::usr_local ? "/usr/local" : "";
  std::string data = entries.data ? *entries.data : prefix + "/var/ax25/fbb";
  if (data.back() != '/') data += '/';
  const std::string import = entries.import && !entries.import->empty()
                                 ? *entries.import
                                 : prefix + "/var/ax25/fbb/mail/mail.in";
  fbb_paths paths;
  paths.system_dir = data;
  paths.route.host = dostext::entry_named(d, data, kBbsRouteName);
  paths.backup.host = dostext::entry_named(d, data, "hroute.old");
  paths.report.host = dostext::entry_named(d, directory_of(import), "vaskel.res");
  paths.route.shown = paths.route.host;
  paths.backup.shown = paths.backup.host;
  paths.report.shown = paths.report.host;
  return paths;
}

base::outcome<fbb_paths> read_linux_station_conf(platform::disk& d, const std::string& path,
                                                 bbs_defaults defaults) {
  base::outcome<dostext::text_stream> opened = dostext::open_stream(d, path, 1 << 12);
  if (!opened.ok()) return base::because(console::texts::cannot_open_config(path), opened.error());
  dostext::text_stream& stream = opened.value();
  std::string bytes;
  char block[1 << 12];
  for (size_t n; (n = dostext::read_block(stream, block, sizeof block)) > 0;)
    bytes.append(block, n);
  // The loop above stops at 0 bytes on a failure as well as at the end. Without this check a
  // half-read file could lack its `data` line and quietly get the default directory.
  if (stream.error())
    return dostext::stream_failure(stream, console::texts::cannot_open_config(path));
  dostext::close_stream(stream);
  return linux_station_paths(d, parse_linux_station_conf(bytes), path, defaults);
}

}  // namespace run
