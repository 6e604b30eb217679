#include "e2e/promise.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "run/run_program.h"

namespace e2e {

namespace {

bool starts_with(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool ends_with(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::optional<std::string> read_if_there(const std::string& path) {
  if (!test_support::file_exists(path)) return std::nullopt;
  // Anything but a regular file (through a link or not) is never opened: a FIFO would hold
  // the test up.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "<no regular file>";
  return test_support::read_file(path);
}

// The report without its timestamp line (the 4th), which differs from run to run.
std::string without_timestamp(const std::string& report) {
  size_t start = 0;
  for (int line = 1; line < 4 && start != std::string::npos; ++line) {
    start = report.find('\n', start);
    if (start != std::string::npos) ++start;
  }
  if (start == std::string::npos) return report;
  const size_t end = report.find('\n', start);
  return report.substr(0, start) + (end == std::string::npos ? "" : report.substr(end));
}

// Where the phases of a complete run begin in its console text. npos for a phase the run
// does not have.
struct phase_marks {
  size_t headed;     // after the run header, before the route pass
  size_t renaming;   // "\nRinomino ..." shown, before the rename
  size_t renamed;    // after "  ok." of the rename
  size_t written;    // after "  ok." of the record writer
  size_t sorting;    // after "\nOrdinamento record" (the source is open)
  size_t runs_made;  // before "    ok\nScrivo <route>"
  size_t merging;    // after "    ok\nScrivo <route>"
  size_t placed;     // after the sort's "  ok"
  size_t reporting;  // after "\nCreo il file di report <report>"
};

phase_marks marks_of(const route_promise& p) {
  const std::string& c = p.complete_out;
  phase_marks m{};
  const std::string header_end = "\nFile di report: " + p.report_shown + "\n";
  m.headed = c.find(header_end) + header_end.size();
  const std::string renaming = "\nRinomino " + p.route_shown + " in " + p.backup_shown;
  m.renaming = c.find(renaming);
  m.renamed = m.renaming + renaming.size() + std::string("  ok.").size();
  const std::string written = " in " + p.route_shown + "  ok.";
  m.written = c.find(written, m.renamed);
  if (m.written == std::string::npos) {
    // A store with no record shows only the line end and "  ok.".
    m.written = m.renamed + std::string("\n  ok.").size();
  } else {
    m.written += written.size();
  }
  m.sorting = m.runs_made = m.merging = m.placed = std::string::npos;
  if (p.sort) {
    m.sorting = m.written + std::string("\nOrdinamento record").size();
    const std::string merging = "    ok\nScrivo " + p.route_shown;
    m.runs_made = c.find(merging, m.sorting);
    m.merging = m.runs_made + merging.size();
    m.placed = c.find("  ok\nCreo il file di report", m.merging) + 4;
  }
  const std::string reporting = "\nCreo il file di report " + p.report_shown;
  m.reporting = c.find(reporting, m.written) + reporting.size();
  return m;
}

// The failure messages a run may end with once its console shows the first `shown` bytes of
// a complete run's console, and how many run files each may leave.
struct ending {
  std::string message;
  size_t most_run_files;
};

std::vector<ending> endings_after(const route_promise& p, const phase_marks& m, size_t shown) {
  const std::string write_failed = "\nErrore in scrittura\n\a\n";
  std::vector<ending> allowed;
  if (p.memory_may_run_out) allowed.push_back({"\nErrore allocazione memoria.\n", 3});
  if (shown == 0) {
    allowed.push_back({"Spiacente non riesco ad aprire " + p.init_shown + "\a\n", 0});
    // A root run refuses the report's directory, or with /S the current directory, before
    // anything is read, where their walk failed.
    allowed.push_back({"\nNon riesco ad aprire " + p.report_shown, 0});
    if (p.sort) allowed.push_back({"Errore: Nella scrittura del file temporaneo\n", 0});
  }
  if (shown <= m.renaming) allowed.push_back({"\nNon riesco a leggere " + p.route_shown, 0});
  // A /S run makes its first run file before the route pass.
  if (p.sort && shown == m.headed)
    allowed.push_back({"Errore: Nella scrittura del file temporaneo\n", 0});
  if (shown == m.renamed - std::string("  ok.").size())
    allowed.push_back(
        {"\nNon riesco a rinominare " + p.route_shown + " in " + p.backup_shown + "\a", 0});
  if (shown >= m.renamed && shown < m.written) allowed.push_back({write_failed, 0});
  // The look at the route file that fails just before the new file takes its place (with /S,
  // before the cleaned file is read back, and before the sorted result takes its place): the
  // route file as it was, nothing left of the new file.
  const std::string route_unread = "\nNon riesco a leggere " + p.route_shown;
  if (shown == m.written - std::string("  ok.").size()) allowed.push_back({route_unread, 0});
  if (p.sort && shown == m.placed - std::string("  ok").size())
    allowed.push_back({route_unread, 0});
  if (p.sort) {
    const std::string source_failed = "Errore: Non riesco ad aprire " + p.route_shown + "\n";
    if (shown == m.written) allowed.push_back({source_failed, 0});
    if (shown >= m.sorting && shown <= m.runs_made) {
      allowed.push_back({source_failed, 0});
      // The run file being written stays.
      allowed.push_back({"Errore: Nella scrittura del file temporaneo\n", 1});
    }
    // The two runs being merged and the merge output stay.
    if (shown >= m.merging && shown <= m.placed - 4)
      allowed.push_back({"Errore non riesco a creare il file temporaneo\n", 3});
  }
  if (shown == m.reporting) {
    allowed.push_back({"\nNon riesco ad aprire " + p.report_shown, 0});
    allowed.push_back({write_failed, 0});
  }
  return allowed;
}

// The messages of a sorted result that could not be put in place. The run then goes on.
bool is_placing_trouble(const route_promise& p, const std::string& text) {
  const auto run_name = [](const std::string& rest) {
    return rest.size() > 4 && starts_with(rest, "%tmp") &&
           std::all_of(rest.begin() + 4, rest.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  for (const std::string lead : {" Errore apertura ", " Errore lettura "}) {
    if (!starts_with(text, lead)) continue;
    const std::string rest = text.substr(lead.size());
    if (run_name(rest) || (lead == " Errore apertura " && rest == p.route_shown)) return true;
  }
  return text == " Errore scrittura " + p.route_shown;
}

// New files a run makes before it renames them into place: beside the route file, and the
// report's beside the report.
std::vector<std::string> leftovers(const route_promise& p) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(p.route_dir)) {
    const std::string name = entry.path().filename().string();
    if (ends_with(name, ".%new")) found.push_back(name);
  }
  const std::string report_dir = std::filesystem::path(p.report_host).parent_path().string();
  const std::string report_name = std::filesystem::path(p.report_host).filename().string();
  for (const auto& entry : std::filesystem::directory_iterator(report_dir)) {
    const std::string name = entry.path().filename().string();
    if (starts_with(name, report_name + ".%")) found.push_back(name);
  }
  return found;
}

std::string shown_bytes(const std::string& text) {
  std::string out;
  for (const unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      static const char digits[] = "0123456789abcdef";
      out += "\\x";
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

// Checks the route data. HROUTE.SYS is never partial and never missing: it is the route file
// as it was, the cleaned file or the sorted one. Before the backup is made it is untouched,
// and so is HROUTE.OLD (unless `backup_deleted` allows it to be gone); from the backup on
// HROUTE.OLD holds the route file exactly as it was. `written_whole` says whether the new
// file has been put in place (the record writer's "  ok." shown), when that is known.
void check_route_data(const route_promise& p, bool renamed, std::optional<bool> written_whole,
                      bool backup_deleted, std::vector<std::string>& broken) {
  const std::optional<std::string> route = read_if_there(p.route_dir + "/HROUTE.SYS");
  const std::optional<std::string> backup = read_if_there(p.route_dir + "/HROUTE.OLD");
  const bool cleaned = route == p.cleaned;
  const bool sorted = p.sort && route == p.sorted;
  const bool as_it_was = route == p.before;
  if (!route) {
    broken.push_back("HROUTE.SYS is missing");
  } else if (!as_it_was && !cleaned && !sorted) {
    broken.push_back("HROUTE.SYS is partial: neither the route file, nor cleaned, nor sorted");
  } else if (p.sort && cleaned && !sorted && !as_it_was) {
    broken.push_back("HROUTE.SYS is the cleaned, unsorted file: a /S run changes it only once");
  }
  if (!renamed) {
    if (!as_it_was) broken.push_back("HROUTE.SYS changed before the backup was made");
    // The old backup goes just before the new one is made; a copy made whole but not brought
    // to stable storage in its directory is the route file as it was.
    if (backup != p.old_before && !(backup_deleted && (!backup.has_value() || backup == p.before)))
      broken.push_back("HROUTE.OLD changed before the backup was made");
    return;
  }
  if (backup != p.before) broken.push_back("HROUTE.OLD is not the route file as it was");
  // With /S only the sorted result ever takes HROUTE.SYS's place, whenever the writer ended.
  if (written_whole.has_value() && !p.sort) {
    if (*written_whole && !cleaned && !sorted)
      broken.push_back("HROUTE.SYS is not the new file after the record writer ended");
    if (!*written_whole && sorted && !cleaned)
      broken.push_back("HROUTE.SYS is sorted before the record writer ended");
  }
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (const char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace

std::string listed(const std::vector<std::string>& broken) {
  std::string text;
  for (const std::string& b : broken) text += "\n  " + b;
  return text;
}

std::vector<std::string> run_files(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (starts_with(name, "%tmp")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// The paths of a station's promise: the route file in the station directory, or with `other`
// on drive D there (INIT.SRV then names it).
route_promise station_promise(const station& s, const std::string& route, bool sort,
                              const std::string& other) {
  route_promise p;
  p.sort = sort;
  p.route_dir = p.run_dir = s.fbb_dir();
  p.report_host = s.path("VASKEL.RES");
  p.init_shown = s.fbb_dir() + "/INIT.SRV";
  p.route_shown = "C:\\FBB\\HROUTE.SYS";
  p.backup_shown = "C:\\FBB\\HROUTE.OLD";
  p.report_shown = "C:\\FBB\\VASKEL.RES";
  if (!other.empty()) {
    p.route_dir = other + "/ROUTE";
    std::filesystem::create_directory(p.route_dir);
    s.write("INIT.SRV", dos(init_srv("D:\\ROUTE\\", "C:\\FBB\\")));
    p.route_shown = "D:\\ROUTE\\HROUTE.SYS";
    p.backup_shown = "D:\\ROUTE\\HROUTE.OLD";
  }
  p.before = route;
  p.old_before = "X Q1OLD = Q1OLD.QA.QB\r\n";
  return p;
}

}  // namespace

route_promise promise_for(const station& s, const std::string& route, bool sort,
                          const std::string& other, run_options* options) {
  route_promise p = station_promise(s, route, sort, other);
  run_options plain;
  if (!other.empty()) {
    plain.env = {{"VASKEL_DRIVE_D", other}};
    if (options != nullptr) options->env = plain.env;
  }
  reset_station(p);
  EXPECT_EQ(s.run(plain).status, 0);
  p.cleaned = test_support::read_file(p.route_dir + "/HROUTE.SYS");
  reset_station(p);
  if (sort) plain.args = {"/S"};
  const run_result complete = s.run(plain);
  EXPECT_EQ(complete.status, 0);
  EXPECT_EQ(complete.errors, "");
  p.sorted = test_support::read_file(p.route_dir + "/HROUTE.SYS");
  p.complete_out = complete.out;
  p.complete_report = s.read("VASKEL.RES");
  return p;
}

route_promise in_process_promise(const station& s, const std::string& route, bool sort,
                                 const std::string& other, bool old_backup,
                                 const std::function<void(platform::disk&)>& file_system) {
  route_promise p = station_promise(s, route, sort, other);
  if (!old_backup) p.old_before.reset();
  const auto complete_run = [&](bool with_sort) {
    reset_station(p);
    platform::disk d;
    if (file_system) file_system(d);
    const run_result r = run_in_process(s.fbb_dir(), with_sort, d);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.errors, "");
    return r;
  };
  complete_run(false);
  p.cleaned = test_support::read_file(p.route_dir + "/HROUTE.SYS");
  const run_result complete = complete_run(sort);
  p.sorted = test_support::read_file(p.route_dir + "/HROUTE.SYS");
  p.complete_out = complete.out;
  p.complete_report = test_support::read_file(p.report_host);
  return p;
}

int64_t walk_every_operation(const route_promise& p, const std::string& fbb,
                             const std::function<void(platform::disk&, int64_t)>& arm,
                             const std::function<void(const walked_run&)>& judge) {
  reset_station(p);
  platform::disk counted;
  arm(counted, -1);
  run_in_process(fbb, p.sort, counted);
  const int64_t operations = counted.operations;
  for (int64_t k = 0; k < operations; ++k) {
    reset_station(p);
    platform::disk d;
    arm(d, k);
    walked_run run;
    run.operation = k;
    run.result = run_in_process(fbb, p.sort, d, &run.signal);
    run.operations = d.operations;
    EXPECT_GT(run.operations, k) << "the run never reached operation " << k;
    judge(run);
  }
  return operations;
}

run_result run_in_process(const std::string& fbb, bool sort, platform::disk& d, int* signal) {
  const test_support::cwd_guard here(fbb);
  std::string argv0 = fbb + "/vaskel";
  std::string option = "/S";
  char* argv[] = {argv0.data(), option.data(), nullptr};
  run_result r;
  r.started = std::time(nullptr);
  const run::program_end end = run::run_program(sort ? 2 : 1, argv, d, {&r.out, &r.errors});
  r.ended = std::time(nullptr);
  r.status = end.exit_status;
  if (signal != nullptr) *signal = end.signal;
  return r;
}

void reset_station(const route_promise& p) {
  for (const std::string& dir : {p.route_dir, p.run_dir})
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      if (entry.path().filename() != "INIT.SRV") std::filesystem::remove_all(entry.path());
  test_support::write_file(p.route_dir + "/HROUTE.SYS", p.before);
  if (p.old_before) test_support::write_file(p.route_dir + "/HROUTE.OLD", *p.old_before);
}

std::vector<std::string> broken_promises(const route_promise& p, const run_result& r,
                                         run_ending* how) {
  std::vector<std::string> broken;
  run_ending ending_seen = run_ending::failure;
  const std::string& c = p.complete_out;
  const phase_marks m = marks_of(p);
  size_t most_run_files = 0;
  bool renamed = false;
  std::optional<bool> written_whole;
  bool backup_deleted = false;
  bool report_whole = false;
  bool scratch_may_stay = false;

  if (r.status == 0) {
    // A run may survive a fault: a failed delete of an HROUTE.OLD that was not there, of a
    // run file already merged, or of the placed result; a failed rename of the result that
    // the copy makes good. It must then look like a complete run.
    if (r.out != c) broken.push_back("status 0, but the console differs from a complete run");
    renamed = true;
    written_whole = true;
    report_whole = true;
    most_run_files = 1;  // a run file whose delete failed
    ending_seen = run_ending::complete;
    const std::optional<std::string> route = read_if_there(p.route_dir + "/HROUTE.SYS");
    if (route != (p.sort ? p.sorted : p.cleaned))
      broken.push_back("status 0, but HROUTE.SYS is not the finished file");
  } else if (r.status != 1) {
    broken.push_back("exit status " + std::to_string(r.status));
    return broken;
  } else if (p.sort && starts_with(r.out, c.substr(0, m.placed)) &&
             ends_with(r.out, c.substr(m.placed)) && r.out.size() > c.size() &&
             is_placing_trouble(p, r.out.substr(m.placed, r.out.size() - c.size()))) {
    // The sorted result could not be put in place: the run went on to its report, HROUTE.SYS
    // as it found it; or sorted, where a step after the rename failed: the directory's sync
    // (the route file's directory named) or the carrying of appended bytes into the placed
    // result (HROUTE.SYS named, as by a failed rename, which leaves it as found).
    const std::optional<std::string> route = read_if_there(p.route_dir + "/HROUTE.SYS");
    const std::string canonical_dir = std::filesystem::canonical(p.route_dir).string();
    const bool after_rename = r.errors.starts_with("vaskel: " + p.route_dir + ": ") ||
                              r.errors.starts_with("vaskel: " + canonical_dir + ": ") ||
                              r.errors.starts_with("vaskel: " + p.route_dir + "/HROUTE.SYS: ") ||
                              r.errors.starts_with("vaskel: " + canonical_dir + "/HROUTE.SYS: ");
    if (route != p.before && !(after_rename && route == p.sorted))
      broken.push_back("the sorted result was not placed, but HROUTE.SYS is not as it was");
    renamed = true;
    written_whole = true;
    report_whole = true;
    most_run_files = 1;  // the result stays where it is
    ending_seen = run_ending::result_not_placed;
  } else {
    // The console must be a complete run's up to some point, then the message of a failure
    // that can happen at that point.
    const size_t common = static_cast<size_t>(
        std::mismatch(r.out.begin(), r.out.end(), c.begin(), c.end()).first - r.out.begin());
    bool matched = false;
    for (size_t cut = common + 1; cut-- > 0 && !matched;) {
      if (r.out.size() - cut > 128) break;  // no failure message is that long
      for (const ending& e : endings_after(p, m, cut)) {
        if (r.out.compare(cut, std::string::npos, e.message) != 0) continue;
        matched = true;
        most_run_files = e.most_run_files;
        renamed = cut >= m.renamed;
        backup_deleted = cut > m.renaming;
        if (renamed) written_whole = cut >= m.written;
        // With /S the cleaned file's name goes once it is read back; a failure of that deletion
        // leaves it, for the next run to clear.
        scratch_may_stay = p.sort && e.message == "\nErrore in scrittura\n\a\n" &&
                           cut + std::string("  ok.").size() == m.written;
        break;
      }
    }
    if (!matched) {
      broken.push_back(
          "status 1 without the message of a failure at that point; console "
          "after the common beginning: " +
          shown_bytes(r.out.substr(common, 200)));
      return broken;
    }
  }

  if (how != nullptr) *how = ending_seen;
  // Standard error: nothing after a complete run (but for a directory the run could not lock
  // and went on without), one line of what the system answered after a failure.
  const bool one_line =
      r.errors.starts_with("vaskel: ") && r.errors.find('\n') == r.errors.size() - 1;
  if (ending_seen == run_ending::complete) {
    if (!r.errors.empty() &&
        !(one_line && r.errors.ends_with(", proseguo senza bloccare la directory\n")))
      broken.push_back("a complete run wrote on standard error: " + r.errors);
  } else if (!one_line) {
    broken.push_back("standard error is not one line of what the system answered: " + r.errors);
  }
  check_route_data(p, renamed, written_whole, backup_deleted, broken);
  const std::vector<std::string> runs = run_files(p.run_dir);
  if (runs.size() > most_run_files) {
    std::string names;
    for (const std::string& n : runs) names += " " + n;
    broken.push_back("run files left:" + names);
  }
  const std::vector<std::string> left = leftovers(p);
  if (!left.empty() && !(scratch_may_stay && left == std::vector<std::string>{"HROUTE.SYS.%new"}))
    broken.push_back("a new file is left beside the route file or report");
  const std::optional<std::string> report = read_if_there(p.report_host);
  if (report_whole) {
    if (!report || without_timestamp(*report) != without_timestamp(p.complete_report))
      broken.push_back("the report is missing or wrong after a run that went to its end");
  } else if (report && r.out.find("\nCreo il file di report") == std::string::npos) {
    broken.push_back("a report was written by a run that ended before its report");
  }
  return broken;
}

bool report_as_before_or_whole(const route_promise& p, const std::optional<std::string>& before) {
  const std::optional<std::string> report = read_if_there(p.report_host);
  return report == before ||
         (report && without_timestamp(*report) == without_timestamp(p.complete_report));
}

std::vector<std::string> broken_after_kill(const route_promise& p, const run_result& r) {
  std::vector<std::string> broken;
  if (!starts_with(p.complete_out, r.out))
    broken.push_back("the console is not the beginning of a complete run's");
  const std::optional<std::string> backup = read_if_there(p.route_dir + "/HROUTE.OLD");
  // The rename is atomic: the route file either still stands under its name or is the backup.
  // The console may lag behind the run, never run ahead of it: once it shows the rename or
  // the record writer done, they are.
  const phase_marks m = marks_of(p);
  // The backup is made before HROUTE.SYS changes, and it is the route file as it was.
  const bool renamed = r.out.size() >= m.renamed || backup == p.before ||
                       read_if_there(p.route_dir + "/HROUTE.SYS") != p.before;
  std::optional<bool> written_whole;
  if (r.out.size() >= m.written) written_whole = true;
  check_route_data(p, renamed, written_whole, true, broken);
  return broken;
}

std::vector<std::string> broken_by_next_run(const route_promise& p, const run_result& next) {
  std::vector<std::string> broken;
  if (next.status != 0) broken.push_back("the next run ended with " + std::to_string(next.status));
  const std::optional<std::string> route = read_if_there(p.route_dir + "/HROUTE.SYS");
  if (!route || lines_of(*route) != lines_of(p.cleaned))
    broken.push_back("the next run lost or changed records");
  return broken;
}

long timed_complete_run_us(const station& s, const route_promise& p) {
  reset_station(p);
  const auto start = std::chrono::steady_clock::now();
  const int status = s.run_with({"/S"}).status;
  const long us = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  EXPECT_EQ(status, 0);
  return status == 0 ? us : -1;
}

}  // namespace e2e
