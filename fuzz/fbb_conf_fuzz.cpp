// fbb.conf read as the BBS reads it, on any bytes: each value it takes has no line end and
// no trailing white space, and is no longer than a line of the BBS's reader.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "run/fbb_conf.h"

namespace {
void check(const std::optional<std::string>& value) {
  if (!value) return;
  fuzz::expect(value->size() < 255, "value longer than a line");
  fuzz::expect(value->find('\n') == std::string::npos, "line end in a value");
  fuzz::expect(value->find('\0') == std::string::npos, "NUL in a value");
  if (value->empty()) return;
  const char last = value->back();
  fuzz::expect(last != ' ' && (last < '\t' || last > '\r'), "trailing white space");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const run::linux_station_conf_entries entries = run::parse_linux_station_conf(bytes);
  check(entries.data);
  check(entries.import);
  return 0;
}
