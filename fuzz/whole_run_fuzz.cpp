// A whole maintenance run on any route file, in a scratch station on a memory file system,
// with or without /S, with one disk operation failing when the input asks for it, and on a
// file system without hard links (the backup then a copy) or without renames that must not
// replace when it asks for that. A run that goes to its end keeps the old route file as
// HROUTE.OLD byte for byte, leaves no run file, and a sorted HROUTE.SYS holds the lines of the
// unsorted one in order; every run ends with status 0 or with a message and status 1; after
// any run HROUTE.SYS is there, and once it is no longer the route file, HROUTE.OLD is.
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "linesort/compare_lines.h"
#include "platform/disk.h"
#include "run/run_program.h"

namespace {

struct station {
  std::string root;
  std::string fbb;
};

const station& the_station() {
  static const station s = [] {
    station made{fuzz::scratch_directory(), ""};
    made.fbb = made.root + "/FBB";
    ::mkdir(made.fbb.c_str(), 0755);
    ::setenv("VASKEL_DRIVE_C", made.root.c_str(), 1);
    std::ofstream init(made.fbb + "/INIT.SRV", std::ios::binary);
    init << "# stazione\r\nQ1XYZ\r\nQ1XYZ-1\r\nQA.QB.QC\r\n1234\r\nC:\\FBB\\\r\n"
            "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\nC:\\FBB\\\r\n";
    if (::chdir(made.fbb.c_str()) != 0) fuzz::broken("chdir");
    return made;
  }();
  return s;
}

std::string read_all(const std::string& path, bool* there = nullptr) {
  std::ifstream in(path, std::ios::binary);
  if (there != nullptr) *there = static_cast<bool>(in);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_all(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Leaves only INIT.SRV in the station.
std::vector<std::string> clear_station(const std::string& fbb) {
  std::vector<std::string> left;
  DIR* dir = ::opendir(fbb.c_str());
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || name == "INIT.SRV") continue;
    left.push_back(name);
    ::unlink((fbb + "/" + name).c_str());
  }
  ::closedir(dir);
  return left;
}

// The lines of a file as the sort reads them: CR dropped, up to the first Ctrl-Z, in
// pieces of at most 1023 bytes.
std::vector<std::string> sort_lines(const std::string& bytes) {
  std::vector<std::string> lines(1);
  for (const char c : bytes) {
    if (c == 0x1A) break;
    if (c == '\r') continue;
    lines.back() += c;
    if (c == '\n' || lines.back().size() == 1023) lines.emplace_back();
  }
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const station& s = the_station();
  const bool sort = data[0] & 1;
  const int64_t fail_at = (data[0] & 2) ? data[1] : -1;
  const std::string route(reinterpret_cast<const char*>(data) + 2, size - 2);
  clear_station(s.fbb);
  write_all(s.fbb + "/HROUTE.SYS", route);

  std::string argv0 = s.fbb + "/vaskel";
  std::string option = "/s";
  std::string dry = "-n";
  char* argv[] = {argv0.data(), option.data(), dry.data(), nullptr};
  const bool dry_run = data[0] & 4;
  std::string shown;
  platform::disk d;
  d.fail_at = fail_at;
  if (data[0] & 8)
    d.sys.linkat =
        (data[0] & 16) ? platform::refused_linkat<EPERM> : platform::refused_linkat<EOPNOTSUPP>;
  if (data[0] & 32) d.sys.renameat2 = platform::refused_renameat2<EINVAL>;
  std::string errors;
  const int argc = 1 + (sort || dry_run ? 1 : 0) + (dry_run ? 1 : 0);
  if (!sort) argv[1] = dry.data();
  const int status = run::run_program(argc, argv, d, {&shown, &errors}).exit_status;
  fuzz::expect(status != 1 || !shown.empty(), "a failure without a message");
  fuzz::expect(status == 0 || status == 1, "exit status");
  if (dry_run) {
    // Whatever fails, a dry run leaves the station as it found it.
    fuzz::expect(fail_at >= 0 || status == 0, "a dry run without a fault failed");
    fuzz::expect(fail_at >= 0 || shown.ends_with("nessun file e' stato modificato.\n"),
                 "closing line of a dry run");
    bool route_there = false;
    fuzz::expect(read_all(s.fbb + "/HROUTE.SYS", &route_there) == route && route_there,
                 "a dry run changed the route file");
    for (const std::string& name : clear_station(s.fbb))
      fuzz::expect(name == "HROUTE.SYS", "a file made by a dry run");
    return 0;
  }
  const std::string backup = read_all(s.fbb + "/HROUTE.OLD");
  bool route_there = false;
  const std::string cleaned = read_all(s.fbb + "/HROUTE.SYS", &route_there);
  // Whatever failed, the route data is whole.
  fuzz::expect(route_there, "HROUTE.SYS missing");
  fuzz::expect(cleaned == route || backup == route, "HROUTE.SYS changed without a backup");
  if (fail_at < 0) {
    fuzz::expect(status == 0, "a run without a fault failed");
    fuzz::expect(shown.size() >= 13 && shown.compare(shown.size() - 13, 13, "\n\nTerminato..") == 0,
                 "closing text");
    fuzz::expect(backup == route, "HROUTE.OLD differs from the route file");
    if (sort) {
      const std::vector<std::string> lines = sort_lines(cleaned);
      fuzz::expect(std::is_sorted(lines.begin(), lines.end(),
                                  [](const std::string& a, const std::string& b) {
                                    return linesort::compare_lines(a, b) < 0;
                                  }),
                   "sorted file out of order");
    }
    for (const std::string& name : clear_station(s.fbb))
      fuzz::expect(name == "HROUTE.SYS" || name == "HROUTE.OLD" || name == "VASKEL.RES",
                   "a file left behind by a complete run");
  } else if (status == 0) {
    fuzz::expect(backup == route, "HROUTE.OLD differs after a run that survived its fault");
  }
  return 0;
}
