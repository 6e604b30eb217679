// The INIT.SRV lookup on any file: it finds both entries or fails with its one message, and
// the paths it derives are upper-cased and end in the right names.
#include <cstdint>
#include <fstream>
#include <string>

#include "dostext/dos_path.h"
#include "dostext/host_path.h"
#include "fuzz_support.h"
#include "run/init_srv.h"

namespace {
// The directory is made on the first call and kept in a static, so each input of the process
// overwrites the same INIT.SRV.
const std::string& station() {
  static const std::string dir = fuzz::scratch_directory();
  return dir;
}
// The size test comes first: without it the unsigned subtraction would wrap for a text shorter
// than the tail.
bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    // The inner block destroys the stream, which flushes and closes the file before
    // read_fbb_config reads it; trunc drops the rest of a longer earlier input.
    std::ofstream out(station() + "/INIT.SRV", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  platform::disk d;
  const std::string shown = run::config_path(station() + "/vaskel");
  base::outcome<run::fbb_config> config =
      run::read_fbb_config(d, shown, dostext::host_path(d, {}, shown));
  if (!config.ok()) {
    // Failing is a legitimate result for arbitrary bytes, so only the exact text is checked, bell
    // and line feed included.
    fuzz::expect(
        config.error().message == "Spiacente non riesco ad aprire " + station() + "/INIT.SRV\a\n",
        "failure message");
    return 0;
  }
  const run::fbb_paths paths = run::derive_paths(d, {}, config.value());
  fuzz::expect(paths.system_dir.size() <= 79, "system_dir longer than a line piece");
  fuzz::expect(paths.route.shown == dostext::upper_cased(paths.system_dir + "HROUTE.SYS"),
               "route path");
  fuzz::expect(paths.backup.shown == dostext::upper_cased(paths.system_dir + "HROUTE.OLD"),
               "backup path");
  fuzz::expect(ends_with(paths.report.shown, "VASKEL.RES"), "report name");
  // No directory is expected of the report, only its ending and case: upper-casing it again must
  // change nothing.
  fuzz::expect(paths.report.shown == dostext::upper_cased(paths.report.shown), "report case");
  return 0;
}
