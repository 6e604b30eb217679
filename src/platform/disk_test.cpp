#include "platform/disk.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "platform/dir_entries.h"
#include "test_support.h"

namespace platform {
namespace {

using test_support::read_file;
using test_support::scratch_dir;
using test_support::write_file;

// The type of what finally stands at the name decides, so a link to a regular file opens while a
// link to a device does not. The fifo has no writer: a plain blocking open for reading would hang
// the test there instead of failing it.
TEST(Disk, ReadingOpensOnlyARegularFileAndNeverWaits) {
  const scratch_dir dir;
  write_file(dir / "file", "A\n");
  std::filesystem::create_symlink(dir / "file", dir / "link");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  std::filesystem::create_directory(dir / "dir");
  std::filesystem::create_symlink("/dev/zero", dir / "device");
  struct read_case {
    const char* name;
    int error;  // 0: opened
  };
  const read_case cases[] = {{"file", 0},     {"link", 0},        {"fifo", EINVAL},
                             {"dir", EISDIR}, {"device", EINVAL}, {"missing", ENOENT}};
  for (const read_case& c : cases) {
    SCOPED_TRACE(c.name);
    disk d;
    const file_handle f = open_for_reading(d, dir / c.name);
    EXPECT_EQ(f.valid(), c.error == 0);
    EXPECT_EQ(f.error(), c.error);
    if (f.valid()) {
      char byte;
      EXPECT_EQ(read_some(d, f, &byte, 1), 1) << "blocking reads once opened";
    }
  }
}

// A file the program made is read back, and renamed, only while its name stands for it.
TEST(Disk, AnOwnFileOnlyWhileItsNameStandsForIt) {
  const scratch_dir dir;
  disk d;
  ASSERT_TRUE(create_exclusive(d, dir / "made").valid());
  write_file(dir / "made", "A\n");
  file_id made;
  ASSERT_TRUE(identify(d, open_for_reading(d, dir / "made"), made));
  write_file(dir / "other", "B\n");
  std::filesystem::create_symlink(dir / "made", dir / "link");
  ASSERT_EQ(::link((dir / "made").c_str(), (dir / "second").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  struct own_case {
    const char* name;
    int error;  // 0: the file made
  };
  const own_case cases[] = {{"made", 0},       {"second", 0},    {"link", ELOOP},
                            {"other", ESTALE}, {"fifo", EINVAL}, {"missing", ENOENT}};
  for (const own_case& c : cases) {
    SCOPED_TRACE(c.name);
    const file_handle f = open_own_file(d, dir / c.name, made);
    EXPECT_EQ(f.error(), c.error);
    if (f.valid()) {
      char byte;
      EXPECT_EQ(read_some(d, f, &byte, 1), 1);
      EXPECT_EQ(byte, 'A');
    }
    // Renamed only as that file: whatever else stands at the name stays there.
    const int renamed = rename_own_file(d, dir / c.name, made, dir / "placed").error;
    EXPECT_EQ(renamed, c.error == ELOOP || c.error == EINVAL ? ESTALE : c.error);
    if (renamed == 0) {
      EXPECT_EQ(read_file(dir / "placed"), "A\n");
      ASSERT_EQ(::rename((dir / "placed").c_str(), (dir / c.name).c_str()), 0);
    } else {
      EXPECT_FALSE(std::filesystem::exists(dir / "placed"));
    }
  }
}

TEST(Disk, AListingSaysWhatStandsAtEachNameWithoutFollowingLinks) {
  const scratch_dir dir;
  write_file(dir / "file", "A\n");
  std::filesystem::create_symlink(dir / "file", dir / "link");
  // Made while `dir` does not exist yet, which a symbolic link allows. It must be listed as a link
  // even though it leads to a directory by the time of the listing.
  std::filesystem::create_symlink(dir / "dir", dir / "link to dir");
  std::filesystem::create_directory(dir / "dir");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  disk d;
  std::vector<dir_entry> entries;
  ASSERT_TRUE(list_directory(d, dir.path(), entries));
  // The two operations counted here are the two the loop below makes fail in turn. A listing that
  // grows a third needs both places changed.
  EXPECT_EQ(d.operations, 2);
  std::map<std::string, entry_kind> found;
  // Keyed by name because a directory gives its entries in no set order.
  for (const dir_entry& e : entries) found[e.name] = e.kind;
  const std::map<std::string, entry_kind> want = {{"file", entry_kind::regular},
                                                  {"link", entry_kind::symbolic_link},
                                                  {"link to dir", entry_kind::symbolic_link},
                                                  {"dir", entry_kind::directory},
                                                  {"fifo", entry_kind::other}};
  EXPECT_EQ(found, want);
  for (const int64_t failing : {0, 1}) {
    disk faulty;
    faulty.fail_at = failing;
    faulty.fail_error = EACCES;
    std::vector<dir_entry> none;
    // Whichever of the two operations fails, the caller gets the error and no partial list.
    EXPECT_EQ(list_directory(faulty, dir.path(), none).error, EACCES);
    EXPECT_TRUE(none.empty());
  }
  EXPECT_EQ(list_directory(d, dir / "file", entries).error, ENOTDIR);
}

// The readdir entry of a file system that gives no entry's kind: each name is then looked at.
struct dirent* readdir_without_kinds(DIR* dir) {
  struct dirent* entry = ::readdir(dir);
  if (entry != nullptr) entry->d_type = DT_UNKNOWN;
  return entry;
}

TEST(Disk, AListingWithoutKindsLooksAtEachName) {
  // Each look at a name is an operation of the seam after the directory's open and its
  // reading. A name gone since it was read is nothing the run acts on; any other failed look
  // fails the listing with the system's answer, with the entries read before it.
  const scratch_dir dir;
  write_file(dir / "file", "A\n");
  std::filesystem::create_symlink(dir / "file", dir / "link");
  std::filesystem::create_directory(dir / "dir");
  struct kind_case {
    const char* what;
    void (*set_up)(disk&);
    int error;
    std::string kinds;  // the kind of each entry listed: regular, link, directory, other
  };
  const kind_case cases[] = {
      {"every look answers", [](disk&) {}, 0, "directory regular link"},
      {"the seam fails the first look", [](disk& d) { d.fail_at = 2; }, EIO, ""},
      {"the seam fails the last look", [](disk& d) { d.fail_at = 4; }, EIO, "2 listed"},
      {"no name can be looked at", [](disk& d) { d.sys.fstatat = refused_fstatat<EACCES>; }, EACCES,
       ""},
      {"every name gone", [](disk& d) { d.sys.fstatat = refused_fstatat<ENOENT>; }, 0,
       "other other other"},
  };
  for (const kind_case& c : cases) {
    SCOPED_TRACE(c.what);
    disk d;
    d.sys.readdir = readdir_without_kinds;
    c.set_up(d);
    std::vector<dir_entry> entries;
    EXPECT_EQ(list_directory(d, dir.path(), entries).error, c.error);
    std::string kinds;
    if (c.error != 0) {
      if (!entries.empty()) kinds = std::to_string(entries.size()) + " listed";
    } else {
      std::map<std::string, entry_kind> found;
      for (const dir_entry& e : entries) found[e.name] = e.kind;
      for (const auto& [name, kind] : found) {
        static const char* const words[] = {"regular", "link", "directory", "other"};
        kinds += (kinds.empty() ? "" : " ") + std::string(words[static_cast<int>(kind)]);
      }
      EXPECT_EQ(d.operations, 5);
    }
    EXPECT_EQ(kinds, c.kinds);
  }
}

// Any name already taken gives EEXIST, whatever stands there, and the checks after the loop prove
// that neither the file nor a link's target was touched.
TEST(Disk, CreatingNeverOpensThroughAnExistingName) {
  const scratch_dir dir;
  write_file(dir / "target", "keep\n");
  write_file(dir / "file", "old\n");
  std::filesystem::create_symlink(dir / "target", dir / "link");
  std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
  std::filesystem::create_directory(dir / "dir");
  for (const char* name : {"file", "link", "dangling", "dir"}) {
    SCOPED_TRACE(name);
    disk d;
    const file_handle f = create_exclusive(d, dir / name);
    EXPECT_FALSE(f.valid());
    EXPECT_EQ(f.error(), EEXIST);
  }
  EXPECT_EQ(read_file(dir / "target"), "keep\n");
  EXPECT_EQ(read_file(dir / "file"), "old\n");
  // A creating open that is not exclusive would follow the dangling link and make `nowhere`.
  EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
  disk d;
  EXPECT_TRUE(create_exclusive(d, dir / "new").valid());
}

// Operations count from 0, failed ones included: the open is 0, the removal 1, and the first link
// 2, which `fail_at` hits. The two links after it are 3 and 4, which leaves the count at 5.
TEST(Disk, AFaultGivesTheErrorNumberAsked) {
  const scratch_dir dir;
  write_file(dir / "file", "A\n");
  disk d;
  const file_handle f = open_for_reading(d, dir / "file");
  d.fail_at = 2;
  d.fail_error = EPERM;
  // This ENOENT is the system's own answer, as the fault is not due until the next operation.
  EXPECT_TRUE(remove_file(d, dir / "missing").error == ENOENT);
  const sys_result linked = link_open_file(d, f, nullptr, dir / "second");
  EXPECT_EQ(linked.error, EPERM);
  EXPECT_TRUE(has_no_hard_links(linked.error));
  EXPECT_FALSE(has_no_hard_links(EEXIST));
  // The fault strikes once, and the failed attempt left no name behind, so the same call now
  // succeeds. Repeating it meets the name just made.
  EXPECT_TRUE(link_open_file(d, f, nullptr, dir / "second"));
  EXPECT_EQ(link_open_file(d, f, nullptr, dir / "second").error, EEXIST);
  EXPECT_EQ(d.operations, 5);
}

TEST(Disk, AMarkedFileShowsEveryChangeButTheRunsOwnLink) {
  const scratch_dir dir;
  write_file(dir / "route", "A\n");
  disk d;
  const file_handle f = open_for_reading(d, dir / "route");
  const file_mark mark = mark_end(d, f, 2);
  EXPECT_EQ(test_support::said(unchanged(d, f, mark, dir / "route")), "yes");
  // A byte the read never gave was appended before the mark was taken.
  EXPECT_EQ(test_support::said(unchanged(d, f, mark_end(d, f, 1), dir / "route")), "no");
  EXPECT_EQ(test_support::said(unchanged(d, f, file_mark{}, dir / "route")), "no")
      << "no mark taken";
  EXPECT_EQ(test_support::said(unchanged(d, f, file_mark{.error = EIO}, dir / "route")),
            std::strerror(EIO))
      << "a mark that could not be taken";
  // A second name changes the link count and the change time only.
  ASSERT_TRUE(link_open_file(d, f, nullptr, dir / "backup"));
  EXPECT_EQ(test_support::said(unchanged(d, f, mark, dir / "route")), "yes");
  EXPECT_EQ(test_support::said(unchanged(d, f, mark, dir / "backup")), "yes");
  EXPECT_EQ(test_support::said(unchanged(d, f, mark, dir / "missing")), "no")
      << "nothing at the name";
  EXPECT_EQ(test_support::said(unchanged(d, f, mark, dir / "route/below")), "no")
      << "no directory on the way";
  write_file(dir / "other", "A\n");
  EXPECT_EQ(test_support::said(unchanged(d, f, mark, dir / "other")), "no")
      << "another file at the name";
  {
    test_support::write_file(dir / "appended", "A\n");
    const file_handle g = open_for_reading(d, dir / "appended");
    const file_mark at_end = mark_end(d, g, 2);
    FILE* append = std::fopen((dir / "appended").c_str(), "a");
    std::fputs("B\n", append);
    std::fclose(append);
    EXPECT_EQ(test_support::said(unchanged(d, g, at_end, dir / "appended")), "no");
  }
  EXPECT_TRUE(names_nothing(d, dir / "missing"));
  EXPECT_FALSE(names_nothing(d, dir / "route"));
  // A look that fails cannot say nothing is there.
  disk faulted;
  faulted.fail_at = 0;
  EXPECT_FALSE(names_nothing(faulted, dir / "missing"));
  EXPECT_EQ(faulted.operations, 1);
}

TEST(Disk, ALookThatFailsIsNoAnswer) {
  // Each look is one operation of the seam; one whose system call fails answers neither yes
  // nor no, but the system's answer. Only nothing at the checked name is a plain no.
  const scratch_dir dir;
  write_file(dir / "route", "A\n");
  disk plain;
  const file_handle f = open_for_reading(plain, dir / "route");
  const file_handle here = open_directory(plain, ".");
  const file_handle elsewhere = open_directory(plain, dir.path());
  const file_mark mark = mark_end(plain, f, 2);
  struct look_case {
    const char* what;
    void (*set_up)(disk&);
    std::string mark;       // what the mark's state says
    std::string unchanged;  // the check of the marked file
    std::string current;    // whether the current directory is the current directory
  };
  const look_case cases[] = {
      {"every call answers", [](disk&) {}, "", "yes", "yes"},
      {"the seam fails the look", [](disk& d) { d.fail_at = 0; }, std::strerror(EIO),
       std::strerror(EIO), std::strerror(EIO)},
      {"the seam fails it with the answer asked",
       [](disk& d) {
         d.fail_at = 0;
         d.fail_error = ENOENT;
       },
       std::strerror(ENOENT), std::strerror(ENOENT), std::strerror(ENOENT)},
      {"the open file cannot be looked at", [](disk& d) { d.sys.fstat = refused_fstat<EIO>; },
       std::strerror(EIO), std::strerror(EIO), std::strerror(EIO)},
      {"the name cannot be looked at", [](disk& d) { d.sys.fstatat = refused_fstatat<EACCES>; }, "",
       std::strerror(EACCES), std::strerror(EACCES)},
      {"nothing at any name", [](disk& d) { d.sys.fstatat = refused_fstatat<ENOENT>; }, "", "no",
       std::strerror(ENOENT)},
  };
  for (const look_case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      disk d;
      c.set_up(d);
      const file_mark taken = mark_end(d, f, 2);
      EXPECT_EQ(taken.error == 0 ? "" : std::strerror(taken.error), c.mark);
      EXPECT_EQ(taken.bytes_read, taken.error == 0 ? 2 : -1);
      EXPECT_EQ(d.operations, 1);
    }
    {
      disk d;
      c.set_up(d);
      EXPECT_EQ(test_support::said(unchanged(d, f, mark, dir / "route")), c.unchanged);
      EXPECT_EQ(d.operations, 1);
    }
    {
      disk d;
      c.set_up(d);
      EXPECT_EQ(test_support::said(is_current_directory(d, here)), c.current);
      EXPECT_EQ(d.operations, 1);
    }
  }
  disk d;
  EXPECT_EQ(test_support::said(is_current_directory(d, elsewhere)), "no");
}

// Entries of the table for lseek: the looks at the holes (SEEK_DATA, SEEK_HOLE) answer
// `Error`, or the position cannot be put back (SEEK_SET); every other seek is the system's.
template <int Error>
off_t refused_hole_seek(int fd, off_t offset, int whence) {
  if (whence == SEEK_DATA || whence == SEEK_HOLE) {
    errno = Error;
    return -1;
  }
  return ::lseek(fd, offset, whence);
}
off_t refused_seek_back(int fd, off_t offset, int whence) {
  if (whence == SEEK_SET) {
    errno = EIO;
    return -1;
  }
  return ::lseek(fd, offset, whence);
}

TEST(Disk, TheLooksAtAnOpenFileAreOperationsThatFailWithTheSystemsAnswer) {
  // Which file it is, its size, its names, its owner, where its data and its next hole are:
  // each one operation of the seam, and one whose system call fails gives the system's
  // answer. Only a file system without the looks at holes (EINVAL) or a look past the data
  // (ENXIO) is an answer: all that follows is data, or none is.
  const scratch_dir dir;
  write_file(dir / "route", "A\n");
  disk plain;
  const file_handle f = open_for_reading(plain, dir / "route");
  struct stat st;
  ASSERT_EQ(::fstat(f.fd(), &st), 0);
  struct look_case {
    const char* what;
    void (*set_up)(disk&);
    std::string looks;  // which file, size, names, owner, next data, next hole
    bool position_kept = true;
  };
  const std::string eio = std::strerror(EIO);
  const look_case cases[] = {
      {"every call answers", [](disk&) {}, "same 2 1 0640 0 2"},
      {"the seam fails the look", [](disk& d) { d.fail_at = 0; },
       eio + " -1 -1 " + eio + " " + eio + " " + eio},
      {"the open file cannot be looked at", [](disk& d) { d.sys.fstat = refused_fstat<EIO>; },
       eio + " -1 -1 " + eio + " 0 2"},
      {"the holes cannot be looked at", [](disk& d) { d.sys.lseek = refused_hole_seek<EIO>; },
       "same 2 1 0640 " + eio + " " + eio},
      {"the position cannot be put back", [](disk& d) { d.sys.lseek = refused_seek_back; },
       "same 2 1 0640 " + eio + " " + eio, false},
      {"a file system without the looks at holes",
       [](disk& d) { d.sys.lseek = refused_hole_seek<EINVAL>; }, "same 2 1 0640 0 end"},
      {"no data follows", [](disk& d) { d.sys.lseek = refused_hole_seek<ENXIO>; },
       "same 2 1 0640 -1 end"},
  };
  ASSERT_EQ(::fchmod(f.fd(), 0640), 0);
  for (const look_case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(::lseek(f.fd(), 1, SEEK_SET), 1);
    std::string looks;
    const auto look = [&](auto&& once) {
      disk d;
      c.set_up(d);
      looks += (looks.empty() ? "" : " ") + once(d);
      EXPECT_EQ(d.operations, 1);
    };
    look([&](disk& d) -> std::string {
      file_id id;
      const sys_result r = identify(d, f, id);
      if (!r) return std::strerror(r.error);
      return id == file_id{st.st_dev, st.st_ino} ? "same" : "another";
    });
    look([&](disk& d) { return std::to_string(file_size(d, f)); });
    look([&](disk& d) { return std::to_string(link_count(d, f)); });
    look([&](disk& d) -> std::string {
      const file_owner owner = owner_of(d, f);
      if (owner.error != 0) return std::strerror(owner.error);
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(owner.mode));
      return mode;
    });
    look([&](disk& d) -> std::string {
      int64_t data = 7;
      const sys_result r = next_data(d, f, 0, data);
      return r ? std::to_string(data) : std::strerror(r.error);
    });
    look([&](disk& d) -> std::string {
      int64_t hole = 7;
      const sys_result r = next_hole(d, f, 0, hole);
      if (!r) return std::strerror(r.error);
      return hole == INT64_MAX ? "end" : std::to_string(hole);
    });
    EXPECT_EQ(looks, c.looks);
    // The looks at the holes leave the position alone, or fail.
    if (c.position_kept) {
      EXPECT_EQ(::lseek(f.fd(), 0, SEEK_CUR), 1);
    }
  }
}

// The read entry of the table as a test puts it in: it notes each descriptor read, answers
// EINTR for as many reads as `interrupted` says, as a signal arriving would, and when a read
// gives the end of the file, writes `grown` over it, as the station software could at that
// very moment, before the reader learns of the end.
struct watched_reads {
  std::vector<int> fds = {};
  int interrupted = 0;
  std::string path = {};
  std::string grown = {};
};
watched_reads watched;

ssize_t watching_read(int fd, void* data, size_t size) {
  watched.fds.push_back(fd);
  if (watched.interrupted > 0) {
    --watched.interrupted;
    errno = EINTR;
    return -1;
  }
  const ssize_t n = ::read(fd, data, size);
  if (n == 0) write_file(watched.path, watched.grown);
  return n;
}

TEST(Disk, AReadGoesThroughTheTableAndIsMadeAgainWhenInterrupted) {
  const scratch_dir dir;
  write_file(dir / "route", "AB");
  watched = {.interrupted = 1, .path = dir / "route", .grown = "ABC"};
  disk d;
  d.sys.read = watching_read;
  const file_handle f = open_for_reading(d, dir / "route");
  char bytes[4];
  EXPECT_EQ(read_some(d, f, bytes, sizeof bytes), 2);
  EXPECT_EQ(read_some(d, f, bytes, sizeof bytes), 0);
  EXPECT_EQ(watched.fds, (std::vector<int>{f.fd(), f.fd(), f.fd()}))
      << "the interrupted read, made again, and the one that gave the end";
  EXPECT_EQ(test_support::said(unchanged(d, f, mark_end(d, f, 2), dir / "route")), "no")
      << "written as the end was read";
}

TEST(Disk, AFileSystemWithoutHardLinksOrRenamesThatMustNotReplace) {
  // The switches of a file system without hard links (vfat, exFAT) or protected ones, and
  // of one whose rename cannot refuse to replace (exFAT through FUSE): such a rename looks
  // for the target first, and never replaces anything, a dangling link included.
  const scratch_dir dir;
  write_file(dir / "file", "A\n");
  write_file(dir / "taken", "keep\n");
  std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
  for (const int refusal : {EPERM, EOPNOTSUPP}) {
    disk d;
    test_support::refuse_links(d, refusal);
    const file_handle f = open_for_reading(d, dir / "file");
    EXPECT_EQ(link_open_file(d, f, nullptr, dir / "second").error, refusal);
    EXPECT_TRUE(has_no_hard_links(refusal));
    EXPECT_FALSE(std::filesystem::exists(dir / "second"));
  }
  EXPECT_TRUE(has_no_hard_links(EXDEV)) << "a second name on another file system";
  EXPECT_FALSE(has_no_hard_links(EMLINK)) << "a file with as many names as it may have";
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "RENAME_NOREPLACE refused" : "RENAME_NOREPLACE");
    disk d;
    test_support::refuse_renames_without_replacing(d, refused);
    EXPECT_EQ(rename_no_replace(d, dir / "file", dir / "taken").error, EEXIST);
    EXPECT_EQ(rename_no_replace(d, dir / "file", dir / "dangling").error, EEXIST);
    EXPECT_EQ(read_file(dir / "taken"), "keep\n");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "dangling"));
    EXPECT_TRUE(rename_no_replace(d, dir / "file", dir / "moved"));
    EXPECT_EQ(read_file(dir / "moved"), "A\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "file"));
    std::filesystem::rename(dir / "moved", dir / "file");
    // Refused, the rename is two operations of the fault seam, each of which may fail.
    for (int64_t fail_at = 0; fail_at < (refused ? 2 : 1); ++fail_at) {
      disk faulted;
      test_support::refuse_renames_without_replacing(faulted, refused);
      faulted.fail_at = fail_at;
      EXPECT_EQ(rename_no_replace(faulted, dir / "file", dir / "moved").error, EIO);
      EXPECT_EQ(read_file(dir / "file"), "A\n");
      EXPECT_FALSE(std::filesystem::exists(dir / "moved"));
    }
  }
}

// The first read leaves the position at 2. Reading at offset 1 gives the 5 bytes from B on, and at
// offset 6, the file's length, 0. The last read still starts at C and gives 4, which it could not
// had the position moved.
TEST(Disk, ReadingAtAnOffsetLeavesThePositionAlone) {
  const scratch_dir dir;
  write_file(dir / "file", "ABCDEF");
  disk d;
  const file_handle f = open_for_reading(d, dir / "file");
  char bytes[8];
  ASSERT_EQ(read_some(d, f, bytes, 2), 2);
  EXPECT_EQ(read_some_at(d, f, bytes, sizeof bytes, 1), 5);
  EXPECT_EQ(std::string(bytes, 5), "BCDEF");
  EXPECT_EQ(read_some_at(d, f, bytes, sizeof bytes, 6), 0);
  EXPECT_EQ(read_some(d, f, bytes, sizeof bytes), 4);
  EXPECT_EQ(std::string(bytes, 4), "CDEF");
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// A directory resolved once is opened following no link at all: a component swapped for a
// link since fails, with the kernel's own walk and with the walk one component at a time.
TEST(Disk, ADirectoryOpenedWithoutLinksOnTheWay) {
  const scratch_dir dir;
  std::filesystem::create_directories(dir / "station/SYSTEM");
  std::filesystem::create_directories(dir / "elsewhere/SYSTEM");
  write_file(dir / "station/SYSTEM/file", "A\n");
  std::filesystem::create_symlink(dir / "elsewhere", dir / "link");
  struct open_case {
    const char* path;
    int error;
  };
  const open_case cases[] = {
      {"station/SYSTEM", 0}, {"station/./SYSTEM/", 0},         {"link/SYSTEM", ELOOP},
      {"link", ELOOP},       {"station/SYSTEM/file", ENOTDIR}, {"station/missing", ENOENT}};
  for (const bool by_steps : {false, true}) {
    for (const open_case& c : cases) {
      SCOPED_TRACE(std::string(c.path) + (by_steps ? ", one component at a time" : ""));
      disk d;
      if (by_steps) d.sys.openat2 = platform::refused_openat2<ENOSYS>;
      const file_handle opened = open_directory_no_links(d, dir / c.path);
      EXPECT_EQ(opened.error(), c.error);
      EXPECT_EQ(d.operations, 1);
      if (c.error == 0) {
        EXPECT_EQ(read_file(dir / c.path + "/file"), "A\n");
        EXPECT_TRUE(open_regular_at(d, &opened, "file").valid());
      }
    }
  }
}

// The route file opened in its directory: never through a link there, and only as the file
// seen when the links were followed; a second name of it is of the open file.
TEST(Disk, AFileOpenedInItsDirectoryAndLinkedFromItsDescriptor) {
  const scratch_dir dir;
  write_file(dir / "route", "A\n");
  write_file(dir / "other", "B\n");
  std::filesystem::create_symlink(dir / "route", dir / "link");
  disk d;
  const file_handle here = open_directory(d, dir.path());
  file_id route;
  ASSERT_TRUE(identify(d, open_for_reading(d, dir / "route"), route));
  EXPECT_TRUE(open_regular_at(d, &here, "route", &route).valid());
  EXPECT_EQ(open_regular_at(d, &here, "link", &route).error(), ELOOP);
  EXPECT_EQ(open_regular_at(d, &here, "other", &route).error(), ESTALE);
  EXPECT_EQ(open_regular_at(d, &here, "missing", &route).error(), ENOENT);
  EXPECT_EQ(open_regular_at(d, &here, ".", &route).error(), EISDIR);

  const file_handle f = open_regular_at(d, &here, "route", &route);
  ASSERT_EQ(::rename((dir / "route").c_str(), (dir / "away").c_str()), 0);
  ASSERT_EQ(::rename((dir / "other").c_str(), (dir / "route").c_str()), 0);
  ASSERT_TRUE(link_open_file(d, f, &here, "second"));
  EXPECT_EQ(read_file(dir / "second"), "A\n") << "the open file, not what the name became";
  EXPECT_EQ(link_open_file(d, f, &here, "second").error, EEXIST);
  // A file with no name left: only a copy can be had.
  ASSERT_EQ(::unlink((dir / "away").c_str()), 0);
  ASSERT_EQ(::unlink((dir / "second").c_str()), 0);
  EXPECT_TRUE(has_no_hard_links(link_open_file(d, f, &here, "third").error));
  EXPECT_FALSE(std::filesystem::exists(dir / "third"));
  test_support::refuse_links(d, EPERM);
  EXPECT_EQ(link_open_file(d, f, &here, "third").error, EPERM);
}

}  // namespace
}  // namespace platform
