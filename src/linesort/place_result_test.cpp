/*
 * Places sorted runs over destination files on a real disk, within one file system and, where the
 * machine has a second one, across two. A bench sets up a work directory for the run file and
 * another for the destination; its `place` enters the work directory, calls `place_result` and
 * reduces the outcome to a message, or to nothing on success. The checks read the disk itself:
 * bytes, inode, mode, owner, and listings that also show leftovers. The last two tests drive the
 * whole sort through `sort_into`.
 */
#include "linesort/place_result.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "run/causes.h"
#include "run/sorting.h"
#include "test_support.h"

namespace linesort {
namespace {

using test_support::file_exists;
using test_support::list_dir;
using test_support::read_file;
using test_support::write_file;

// Run file bytes as a copy must move them: CR LF pairs, a stray CR, Ctrl-Z, high bytes.
const std::string kRunBytes = "B1\r\nA\rB\r\n\x1A\xFF\xE0z\r\nlast";

struct stat stat_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

// A run file in a scratch current directory and a destination directory, the same file
// system as the run or another one.
struct place_bench {
  // Declared first because `work` is built from it: members are initialised in the order they
  // stand.
  test_support::scratch_dir root;
  std::string work = root / "work";
  std::string fbb;
  // Without an argument the destination directory lies under `root`, beside `work`, so a plain
  // rename can reach it. `create_directories` accepts a directory that is already there, with
  // whatever it still holds.
  explicit place_bench(const std::string& destination_dir = "") {
    std::filesystem::create_directory(work);
    fbb = destination_dir.empty() ? root / "fbb" : destination_dir;
    std::filesystem::create_directories(fbb);
  }
  std::string run_host() const { return work + "/%tmp4"; }
  std::string route_host() const { return fbb + "/HROUTE.SYS"; }
  // An existing destination with its own mode and, as root, its own owner.
  void existing_destination() const {
    write_file(route_host(), "old contents\r\n");
    ASSERT_EQ(::chmod(route_host().c_str(), 0640), 0);
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(route_host().c_str(), 1234, 5678), 0);
    }
  }
  // The file the sort made at the run's name: the one there now unless a test says otherwise.
  platform::file_id made_here() const {
    // Device and inode together identify the file, so the run file must have been written before
    // this is asked.
    const struct stat st = stat_of(run_host());
    return {st.st_dev, st.st_ino};
  }
  std::optional<std::string> place() const { return place(made_here()); }
  std::optional<std::string> place(const platform::file_id& made) const {
    // The run is given as the bare name `%tmp4` without a directory handle, so it is looked up in
    // the current directory.
    const test_support::cwd_guard in_work(work);
    platform::disk d;
    // The empty watch leaves no source to compare and no appended bytes to carry, so only the
    // placing itself is tried.
    base::outcome<placed_result> placed =
        place_result({"%tmp4", "%tmp4"}, made, {"C:\\FBB\\HROUTE.SYS", route_host()}, {}, d);
    EXPECT_TRUE(placed.ok());
    // An outcome that is not ok ends the run and has no value to read; one with trouble lets the
    // run go on.
    if (!placed.ok()) return run::told(placed.error()).message;
    if (!placed.value().trouble) {
      // The file handed up is the one the destination's name now names, renamed or copied.
      const struct stat st = stat_of(route_host());
      EXPECT_EQ(placed.value().file, std::optional(platform::file_id{st.st_dev, st.st_ino}));
      return std::nullopt;
    }
    return run::told(*placed.value().trouble).message;
  }
};

void expect_kept_mode_and_owner(const std::string& path) {
  const struct stat st = stat_of(path);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (::geteuid() == 0) {
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
  }
}

TEST(PlaceResult, SameFileSystemRenamesTheRunOverTheDestination) {
  const place_bench b;
  b.existing_destination();
  write_file(b.run_host(), kRunBytes);
  const ino_t run_inode = stat_of(b.run_host()).st_ino;
  EXPECT_EQ(b.place(), std::nullopt);
  EXPECT_EQ(stat_of(b.route_host()).st_ino, run_inode);  // moved, nothing copied
  EXPECT_EQ(read_file(b.route_host()), kRunBytes);
  expect_kept_mode_and_owner(b.route_host());
  EXPECT_EQ(list_dir(b.work), "");
  EXPECT_EQ(list_dir(b.fbb), "HROUTE.SYS");
}

// The rename is refused between two devices, so `place_result` goes on to `copy_file`, which
// writes a new file beside the destination, renames that over it and deletes the run.
TEST(PlaceResult, AnotherFileSystemCopiesTheRunAndDeletesIt) {
  const test_support::scratch_dir probe;
  const test_support::other_file_system_dir other(probe.path());
  if (other.path().empty()) GTEST_SKIP() << "no second file system found beside " << probe.path();
  const place_bench b(other.path() + "/fbb");
  b.existing_destination();
  const ino_t old_inode = stat_of(b.route_host()).st_ino;
  write_file(b.run_host(), kRunBytes);
  // Guards the premise: on one device the rename would succeed and the copy would go untested.
  ASSERT_NE(stat_of(b.run_host()).st_dev, stat_of(b.route_host()).st_dev);
  EXPECT_EQ(b.place(), std::nullopt);
  EXPECT_EQ(read_file(b.route_host()), kRunBytes);  // byte-identical
  // A new file took the destination's name: the old one was never written in place.
  EXPECT_NE(stat_of(b.route_host()).st_ino, old_inode);
  expect_kept_mode_and_owner(b.route_host());
  EXPECT_EQ(list_dir(b.work), "");
  EXPECT_EQ(list_dir(b.fbb), "HROUTE.SYS");
}

// Two paths, a new or an existing destination, and an empty or a filled run make eight cases, or
// four where there is no second file system. With an empty run the copy has no bytes to write, and
// the destination must still come out as an empty file.
TEST(PlaceResult, EmptyOrNewDestinationByEitherPath) {
  const test_support::scratch_dir probe;
  const test_support::other_file_system_dir other(probe.path());
  for (const bool across : {false, true}) {
    if (across && other.path().empty()) continue;
    for (const bool exists : {false, true}) {
      for (const std::string& bytes : {std::string(), kRunBytes}) {
        SCOPED_TRACE(std::string(across ? "across" : "same") + (exists ? " existing " : " new ") +
                     std::to_string(bytes.size()));
        const place_bench b(across ? other.path() + "/fbb" : "");
        if (exists) b.existing_destination();
        write_file(b.run_host(), bytes);
        EXPECT_EQ(b.place(), std::nullopt);
        EXPECT_TRUE(file_exists(b.route_host()));
        EXPECT_EQ(read_file(b.route_host()), bytes);
        EXPECT_EQ(list_dir(b.work), "");
        EXPECT_EQ(list_dir(b.fbb), "HROUTE.SYS");
        // The directory on the other file system is the same for each turn of the loop. Left in
        // place, the file from the empty run would turn the next case, meant to have no
        // destination, into one with an existing destination.
        std::filesystem::remove_all(b.fbb);
      }
    }
  }
}

TEST(PlaceResult, ACopyThatCannotBeMadeLeavesTheDestinationAlone) {
  const test_support::scratch_dir probe;
  const test_support::other_file_system_dir other(probe.path());
  if (other.path().empty()) GTEST_SKIP() << "no second file system found beside " << probe.path();
  const place_bench b(other.path() + "/fbb");
  b.existing_destination();
  write_file(b.run_host(), kRunBytes);
  // The copy goes into a new file beside the destination; a directory in its place blocks
  // it whoever runs the test.
  std::filesystem::create_directory(b.route_host() + ".%new");
  // `dir_locked` keeps its default of true, so the copy uses the fixed name that the directory
  // occupies; a random name would miss it. The message names the destination, since it is there
  // that the file could not be made.
  EXPECT_EQ(b.place(), " Errore apertura C:\\FBB\\HROUTE.SYS");
  EXPECT_EQ(read_file(b.route_host()), "old contents\r\n");
  expect_kept_mode_and_owner(b.route_host());
  EXPECT_EQ(read_file(b.run_host()), kRunBytes);  // the result stays
  EXPECT_EQ(list_dir(b.work), "%tmp4");
}

// Whatever stands at the result's name when it is placed, if it is not the file the sort
// made there, is neither given the destination's mode and owner, nor read, nor renamed into
// place, by either path; the destination keeps its contents.
TEST(PlaceResult, OnlyTheFileTheSortMadeIsPlaced) {
  const test_support::scratch_dir probe;
  const test_support::other_file_system_dir other(probe.path());
  const std::string outside = probe / "outside";
  const std::string outside_bytes = "secret\r\n";
  enum class put { link_outside, second_name_outside, other_file, fifo, nothing };
  struct swap_case {
    const char* what;
    put there;
    int error;  // the system's answer the failure keeps
  };
  // The expected answers differ by what the look-up meets: a link is refused without being
  // followed, a FIFO is refused for its type, a missing name is not found, and a regular file
  // other than `made` counts as stale.
  const swap_case cases[] = {
      {"a link to a file outside", put::link_outside, ELOOP},
      {"a second name of a file outside", put::second_name_outside, ESTALE},
      {"another regular file", put::other_file, ESTALE},
      {"a FIFO", put::fifo, EINVAL},
      {"nothing", put::nothing, ENOENT},
  };
  for (const bool across : {false, true}) {
    if (across && other.path().empty()) continue;
    for (const swap_case& c : cases) {
      SCOPED_TRACE(std::string(across ? "across: " : "same: ") + c.what);
      write_file(outside, outside_bytes);
      ASSERT_EQ(::chmod(outside.c_str(), 0600), 0);
      const place_bench b(across ? other.path() + "/fbb" : "");
      b.existing_destination();
      write_file(b.run_host(), kRunBytes);
      const platform::file_id made = b.made_here();
      // Moved, not deleted: the inode stays in use, so a file created at the old name cannot be
      // given the same number and pass for `made`.
      ASSERT_EQ(::rename(b.run_host().c_str(), (b.work + "/moved").c_str()), 0);
      switch (c.there) {
        case put::link_outside:
          ASSERT_EQ(::symlink(outside.c_str(), b.run_host().c_str()), 0);
          break;
        case put::second_name_outside:
          ASSERT_EQ(::link(outside.c_str(), b.run_host().c_str()), 0);
          break;
        case put::other_file:
          // The same bytes as the run, so that only the file's identity tells them apart.
          write_file(b.run_host(), kRunBytes);
          break;
        case put::fifo:
          ASSERT_EQ(::mkfifo(b.run_host().c_str(), 0644), 0);
          break;
        case put::nothing:
          break;
      }
      const test_support::cwd_guard in_work(b.work);
      platform::disk d;
      // Called directly rather than through `place`, which would reduce the failure to its message
      // and hide the path and error number checked below.
      base::outcome<placed_result> placed =
          place_result({"%tmp4", "%tmp4"}, made, {"C:\\FBB\\HROUTE.SYS", b.route_host()}, {}, d);
      ASSERT_TRUE(placed.ok());
      const std::optional<base::failure>& trouble = placed.value().trouble;
      ASSERT_TRUE(trouble.has_value());
      EXPECT_EQ(run::told(*trouble).message, " Errore apertura %tmp4");
      EXPECT_EQ(trouble->host_path, "%tmp4");
      EXPECT_EQ(trouble->error_number, c.error) << std::strerror(trouble->error_number);
      EXPECT_EQ(read_file(b.route_host()), "old contents\r\n");
      expect_kept_mode_and_owner(b.route_host());
      EXPECT_EQ(list_dir(b.fbb), "HROUTE.SYS");
      EXPECT_EQ(read_file(outside), outside_bytes);
      EXPECT_EQ(stat_of(outside).st_mode & 07777, 0600u);
      EXPECT_EQ(read_file(b.work + "/moved"), kRunBytes);  // the sort's own file, untouched
      EXPECT_EQ(list_dir(b.work), c.there == put::nothing ? "moved" : "%tmp4 moved");
    }
  }
}

// The whole sort with the result placed elsewhere than the source.
struct sorted_elsewhere {
  // True when the run was not ended by a failure; a result that was merely kept out still counts,
  // with `placed` false.
  bool ok = false;
  bool placed = false;
  std::string console;
};

sorted_elsewhere sort_into(const place_bench& b, const std::string& source_host) {
  const test_support::cwd_guard in_work(b.work);
  sorted_elsewhere result;
  int64_t run_counter = 0;
  platform::disk d;
  {
    console::screen out(&result.console);
    console::error_lines errors;
    base::outcome<placed_result> sorted =
        run::sort_file({"C:\\SRC.TXT", source_host}, {"C:\\FBB\\HROUTE.SYS", b.route_host()},
                       run_counter, {out, errors, d});
    result.ok = sorted.ok();
    result.placed = sorted.ok() && !sorted.value().trouble;
  }
  return result;
}

TEST(PlaceResult, SourceAndDestinationDifferingWithAnExistingDestination) {
  const test_support::scratch_dir probe;
  const test_support::other_file_system_dir other(probe.path());
  for (const bool across : {false, true}) {
    if (across && other.path().empty()) continue;
    SCOPED_TRACE(across ? "across" : "same");
    const place_bench b(across ? other.path() + "/fbb" : "");
    b.existing_destination();
    const std::string source_host = b.root / "SRC.TXT";
    write_file(source_host, "b\r\nC\r\na\r\n");
    const sorted_elsewhere r = sort_into(b, source_host);
    EXPECT_TRUE(r.ok && r.placed);
    EXPECT_EQ(r.console, "\nOrdinamento record    ok\nScrivo C:\\FBB\\HROUTE.SYS  ok");
    EXPECT_EQ(read_file(source_host), "b\r\nC\r\na\r\n");  // the source is left alone
    // Letter case does not decide the order here: by byte value `C` (0x43) would come before `a`
    // (0x61).
    EXPECT_EQ(read_file(b.route_host()), "a\r\nb\r\nC\r\n");
    expect_kept_mode_and_owner(b.route_host());
    EXPECT_EQ(list_dir(b.work), "");
    EXPECT_EQ(list_dir(b.fbb), "HROUTE.SYS");
  }
}

TEST(PlaceResult, SortReportsAResultItCouldNotPlace) {
  const test_support::scratch_dir probe;
  const test_support::other_file_system_dir other(probe.path());
  if (other.path().empty()) GTEST_SKIP() << "no second file system found beside " << probe.path();
  const place_bench b(other.path() + "/fbb");
  b.existing_destination();
  std::filesystem::create_directory(b.route_host() + ".%new");
  const std::string source_host = b.root / "SRC.TXT";
  write_file(source_host, "b\r\na\r\n");
  const sorted_elsewhere r = sort_into(b, source_host);
  EXPECT_TRUE(r.ok);
  EXPECT_FALSE(r.placed);
  EXPECT_EQ(r.console,
            "\nOrdinamento record    ok\nScrivo C:\\FBB\\HROUTE.SYS  ok Errore apertura "
            "C:\\FBB\\HROUTE.SYS");
  EXPECT_EQ(read_file(b.route_host()), "old contents\r\n");
  // The counter starts at 0 and two lines need only one run, so the first run is already the
  // result, and it stays under its own name when it cannot be placed.
  EXPECT_EQ(list_dir(b.work), "%tmp0");
  EXPECT_EQ(read_file(b.work + "/%tmp0"), "a\r\nb\r\n");
}

}  // namespace
}  // namespace linesort
