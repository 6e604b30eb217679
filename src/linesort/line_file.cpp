#include "linesort/line_file.h"

#include <cerrno>

#include "platform/kept_files.h"
#include "platform/temp_beside.h"

namespace linesort {

namespace {
// The buffer of a run file read back, as large as a stream opened by name gets.
constexpr size_t kRunReadBuffer = 1 << 16;
// A run file holds the route file's records, and is the run's own whatever the umask: no
// other user may read it, even when the route file itself is kept from them. The sorted
// result gets the route file's owner and mode just before it is placed.
constexpr mode_t kRunFileMode = 0600;
// Random names tried before giving up, each taken already.
constexpr int kRandomTries = 100;
}  // namespace

base::outcome<line_file> open_line_file(platform::disk& d, const std::string& host_path,
                                        size_t capacity) {
  dostext::text_stream stream = TRY(dostext::open_stream(d, host_path));
  return line_file{std::move(stream), capacity};
}

base::outcome<line_file> open_run_file(platform::disk& d, const run_file& run, size_t capacity) {
  platform::file_handle f = platform::open_own_file(d, run.name, run.made);
  if (!f.valid()) return base::failure{{}, run.name, f.error()};
  return line_file{
      dostext::text_stream(d, std::move(f), dostext::direction::read, kRunReadBuffer, run.name),
      capacity};
}

base::outcome<line_file> create_run_file(platform::disk& d, run_file& run) {
  base::outcome<dostext::text_stream> made = dostext::create_stream(d, run.name, kRunFileMode);
  if (!made.ok() && made.error().error_number == EEXIST) {
    // Only a name that is taken is deleted: a sort of many runs spends no call on the others.
    // A name that stands for a file the run keeps (the route file, its backup) stays, and
    // the run file is then not made.
    platform::remove_leftover(d, run.name);
    made = dostext::create_stream(d, run.name, kRunFileMode);
  }
  if (!made.ok()) return std::move(made.error());
  if (const platform::sys_result r = platform::identify(d, made.value().file(), run.made); !r) {
    // The name is the run's own in the directory it holds locked, made a moment ago: the file
    // goes by its name, as a leftover of a killed run would, and no run file is left.
    platform::remove_file(d, run.name);
    return base::failure{{}, run.name, r.error};
  }
  return line_file{std::move(made.value()), kSortLineCapacity};
}

first_run::first_run(first_run&& other) noexcept
    : disk(other.disk), run(std::move(other.run)), file(std::move(other.file)) {
  other.file.reset();
}

first_run::~first_run() {
  if (!file) return;
  file.reset();
  // Only the very file made here goes, never another put at its name since.
  if (platform::names_file(*disk, nullptr, run.name, run.made))
    platform::remove_file(*disk, run.name);
}

base::outcome<line_file> make_run_file(platform::disk& d, int64_t& run_counter, bool random_name,
                                       run_file& run) {
  if (!random_name) {
    run = run_file{next_run_name(run_counter), {}};
    return create_run_file(d, run);
  }
  for (int tries = 0;; ++tries) {
    run = run_file{"%tmp" + platform::random_letters(), {}};
    base::outcome<dostext::text_stream> made = dostext::create_stream(d, run.name, kRunFileMode);
    if (!made.ok() && made.error().error_number == EEXIST && tries < kRandomTries) continue;
    if (!made.ok()) return std::move(made.error());
    // A random name lies in a directory the run does not hold locked: a file it cannot tell
    // for its own stays, as any leftover of an unlocked run does, never deleted on a guess.
    if (const platform::sys_result r = platform::identify(d, made.value().file(), run.made); !r)
      return base::failure{{}, run.name, r.error};
    return line_file{std::move(made.value()), kSortLineCapacity};
  }
}

base::outcome<first_run> make_first_run(platform::disk& d, int64_t& run_counter, bool random_name) {
  run_file made;
  line_file opened = TRY(make_run_file(d, run_counter, random_name, made));
  return first_run(d, std::move(made), std::move(opened));
}

}  // namespace linesort
