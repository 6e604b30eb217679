// HROUTE.OLD made as a copy where no second name can be had, a symbolic link at HROUTE.SYS,
// and an old HROUTE.OLD that cannot be deleted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "console/texts.h"
#include "e2e/promise.h"
#include "platform/disk.h"

namespace e2e {
namespace {

TEST(LiveStation, WithoutHardLinksTheBackupIsACopyAndTheRouteFileStays) {
  // link(2) refused as under fs.protected_hardlinks (EPERM) or on vfat and exFAT
  // (EOPNOTSUPP), and renames that must not replace refused as on exFAT through FUSE: the
  // run is the same on the console and on disk, but HROUTE.OLD is a file of its own, with
  // the route file's mode and owner; HROUTE.SYS never leaves its name, so a failure after the
  // backup (the new file's write refused) leaves it as it was.
  const station s;
  const test_support::env_guard drive_c("VASKEL_DRIVE_C", s.root().c_str());
  const std::string before = shuffled_route_file(81, 3000);
  const bool root = ::geteuid() == 0;
  const auto reset = [&] {
    s.clear_but_init_srv();
    s.write("HROUTE.SYS", before);
    s.write("HROUTE.OLD", "X Q1OLD = Q1OLD.QA.QB\r\n");
    ASSERT_EQ(::chmod(s.path("HROUTE.SYS").c_str(), 0640), 0);
    if (root) {
      ASSERT_EQ(::chown(s.path("HROUTE.SYS").c_str(), 1234, 2345), 0);
    }
  };
  struct copy_case {
    const char* what;
    int link_refusal;
    bool no_replace_refused;
    bool sort;
  };
  const copy_case cases[] = {
      {"link refused (EPERM)", EPERM, false, true},
      {"no hard links (EOPNOTSUPP)", EOPNOTSUPP, false, false},
      {"no hard links, no rename that must not replace", EOPNOTSUPP, true, true},
  };
  for (const copy_case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    platform::disk linked;
    const run_result reference = run_in_process(s.fbb_dir(), c.sort, linked);
    ASSERT_EQ(reference.status, 0);
    const std::string finished = s.read("HROUTE.SYS");

    reset();
    platform::disk d;
    test_support::refuse_links(d, c.link_refusal);
    test_support::refuse_renames_without_replacing(d, c.no_replace_refused);
    const run_result r = run_in_process(s.fbb_dir(), c.sort, d);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, reference.out);
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(s.read("HROUTE.SYS"), finished);
    EXPECT_EQ(s.read("HROUTE.OLD"), before);
    EXPECT_EQ(s.listing(), "HROUTE.OLD HROUTE.SYS INIT.SRV VASKEL.RES");
    struct stat route, backup;
    ASSERT_EQ(::stat(s.path("HROUTE.SYS").c_str(), &route), 0);
    ASSERT_EQ(::lstat(s.path("HROUTE.OLD").c_str(), &backup), 0);
    EXPECT_TRUE(S_ISREG(backup.st_mode));
    EXPECT_EQ(backup.st_nlink, 1u);
    EXPECT_EQ(backup.st_mode & 07777, 0640u);
    if (root) {
      EXPECT_EQ(backup.st_uid, 1234u);
      EXPECT_EQ(backup.st_gid, 2345u);
    }

    // The same run with the first operation after the backup that fails with the write
    // message (the new file's making or writing refused, as by a full disk): HROUTE.SYS is
    // still the route file as it was.
    const std::string backed_up =
        console::texts::renaming("C:\\FBB\\HROUTE.SYS", "C:\\FBB\\HROUTE.OLD") +
        std::string(console::texts::step_ok);
    run_result failed;
    for (int64_t k = 0; k < d.operations; ++k) {
      reset();
      platform::disk faulted;
      test_support::refuse_links(faulted, c.link_refusal);
      test_support::refuse_renames_without_replacing(faulted, c.no_replace_refused);
      faulted.fail_at = k;
      failed = run_in_process(s.fbb_dir(), c.sort, faulted);
      if (failed.out.find(backed_up) != std::string::npos &&
          failed.out.ends_with(console::texts::write_failed))
        break;
    }
    ASSERT_TRUE(failed.out.ends_with(console::texts::write_failed)) << failed.out;
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(s.read("HROUTE.SYS"), before);
    EXPECT_EQ(s.read("HROUTE.OLD"), before);
    EXPECT_EQ(s.listing(), "HROUTE.OLD HROUTE.SYS INIT.SRV");
  }
}

// lseek entries of a disk whose look at the route file's data or holes fails (EIO): every
// other seek is the system's.
template <int Whence>
off_t failing_hole_look(int fd, off_t offset, int whence) {
  if (whence == Whence) {
    errno = EIO;
    return -1;
  }
  return ::lseek(fd, offset, whence);
}

TEST(LiveStation, ALookAtTheRouteFileThatFailsWhileTheBackupIsMadeEndsTheRun) {
  // A count of the route file's names, or a look at where its data or holes lie, that fails is
  // no answer that it has one name, or that the rest is data or none: the run ends with the
  // system's answer and HROUTE.SYS stays as it was. A failed count comes before the old
  // backup is deleted, which stays; a copy's look comes after, and the new backup goes.
  const station s;
  const test_support::env_guard drive_c("VASKEL_DRIVE_C", s.root().c_str());
  const std::string before = shuffled_route_file(83, 200);
  const std::string old_backup = "X Q1OLD = Q1OLD.QA.QB\r\n";
  const auto reset = [&] {
    s.clear_but_init_srv();
    s.write("HROUTE.SYS", before);
    s.write("HROUTE.OLD", old_backup);
  };
  // The console of a complete run up to the backup's line, and the refusal after it.
  reset();
  platform::disk plain;
  const run_result complete = run_in_process(s.fbb_dir(), false, plain);
  ASSERT_EQ(complete.status, 0);
  const std::string renaming =
      console::texts::renaming("C:\\FBB\\HROUTE.SYS", "C:\\FBB\\HROUTE.OLD");
  const size_t at = complete.out.find(renaming);
  ASSERT_NE(at, std::string::npos) << complete.out;
  const std::string refused =
      complete.out.substr(0, at) + renaming +
      console::texts::cannot_rename("C:\\FBB\\HROUTE.SYS", "C:\\FBB\\HROUTE.OLD");
  const std::string answer = "vaskel: " + s.path("HROUTE.SYS") + ": " + std::strerror(EIO) + "\n";

  // Of every operation failing in turn, only the count of names ends the run on the route
  // file's name at the backup, while it is a second name.
  int counts = 0;
  for (int64_t k = 0; k < plain.operations; ++k) {
    reset();
    platform::disk d;
    d.fail_at = k;
    const run_result r = run_in_process(s.fbb_dir(), false, d);
    if (!r.out.ends_with(renaming + console::texts::cannot_rename("C:\\FBB\\HROUTE.SYS",
                                                                  "C:\\FBB\\HROUTE.OLD")) ||
        r.errors != answer)
      continue;
    SCOPED_TRACE("operation " + std::to_string(k));
    ++counts;
    EXPECT_EQ(r.out, refused);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(s.read("HROUTE.SYS"), before);
    EXPECT_EQ(s.read("HROUTE.OLD"), old_backup);
    EXPECT_EQ(s.listing(), "HROUTE.OLD HROUTE.SYS INIT.SRV");
  }
  EXPECT_EQ(counts, 1);

  struct look_case {
    const char* what;
    off_t (*lseek)(int, off_t, int);
  };
  const look_case cases[] = {
      {"where the data goes on", failing_hole_look<SEEK_DATA>},
      {"where the next hole begins", failing_hole_look<SEEK_HOLE>},
  };
  for (const look_case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    platform::disk d;
    test_support::refuse_links(d, EOPNOTSUPP);
    d.sys.lseek = c.lseek;
    const run_result r = run_in_process(s.fbb_dir(), false, d);
    EXPECT_EQ(r.out, refused);
    EXPECT_EQ(r.errors, answer);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(s.read("HROUTE.SYS"), before);
    EXPECT_EQ(s.listing(), "HROUTE.SYS INIT.SRV");
  }
}

TEST(LiveStation, ALinkAtTheRouteFileIsFollowed) {
  // HROUTE.SYS a symbolic link to the route file kept elsewhere: the file the link finally
  // names is cleaned (the new file made beside it and renamed over it), the link stays as it
  // was, and HROUTE.OLD, beside the link, is a real backup: a second name of the route file,
  // or a copy where the link leads to another file system. The console is that of a station
  // without a link.
  const std::string input = shuffled_route_file(91, 1500);
  const test_support::scratch_dir roots;
  const test_support::other_file_system_dir other(roots.path());
  struct link_case {
    const char* what;
    bool sort;
    bool across;  // the route file on another file system
    bool chain;   // through a second link
  };
  const link_case cases[] = {
      {"a relative link", false, false, false},
      {"a relative link, with /S", true, false, false},
      {"a chain of two links, with /S", true, false, true},
      {"a link to another file system, with /S", true, true, false},
  };
  for (const link_case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.across && other.path().empty()) {
      std::printf("[ link     ] skipped \"%s\": no second file system at /dev/shm\n", c.what);
      continue;
    }
    const station reference;
    reference.write("HROUTE.SYS", input);
    run_options options;
    if (c.sort) options.args = {"/S"};
    options.kill_after_us = kBoundUs;
    const run_result want = reference.run(options);
    ASSERT_EQ(want.status, 0);

    const station s;
    const std::string data_dir = c.across ? other.path() + "/DATA" : s.root() + "/DATA";
    std::filesystem::create_directory(data_dir);
    test_support::write_file(data_dir + "/HROUTE.SYS", input);
    ASSERT_EQ(::chmod((data_dir + "/HROUTE.SYS").c_str(), 0640), 0);
    std::string link_text = c.across ? data_dir + "/HROUTE.SYS" : "../DATA/HROUTE.SYS";
    if (c.chain) {
      std::filesystem::create_directory(s.root() + "/LINKS");
      std::filesystem::create_symlink(data_dir + "/HROUTE.SYS", s.root() + "/LINKS/hop");
      link_text = "../LINKS/hop";
    }
    std::filesystem::create_symlink(link_text, s.path("HROUTE.SYS"));
    s.write("HROUTE.OLD", dos("X Q1OLD = Q1OLD.QA.QB\n"));
    const run_result r = s.run(options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, want.out);
    EXPECT_EQ(r.errors, "");
    ASSERT_TRUE(std::filesystem::is_symlink(s.path("HROUTE.SYS")));
    EXPECT_EQ(std::filesystem::read_symlink(s.path("HROUTE.SYS")).string(), link_text);
    EXPECT_EQ(test_support::read_file(data_dir + "/HROUTE.SYS"), reference.read("HROUTE.SYS"));
    EXPECT_EQ(test_support::list_dir(data_dir), "HROUTE.SYS");
    struct stat route, backup;
    ASSERT_EQ(::stat((data_dir + "/HROUTE.SYS").c_str(), &route), 0);
    EXPECT_EQ(route.st_mode & 07777, 0640u);
    ASSERT_EQ(::lstat(s.path("HROUTE.OLD").c_str(), &backup), 0);
    EXPECT_TRUE(S_ISREG(backup.st_mode)) << "HROUTE.OLD is no symbolic link";
    EXPECT_EQ(backup.st_mode & 07777, 0640u);
    EXPECT_EQ(s.read("HROUTE.OLD"), input);
    EXPECT_EQ(s.listing(), "HROUTE.OLD HROUTE.SYS INIT.SRV VASKEL.RES");
    if (c.chain) {
      EXPECT_TRUE(std::filesystem::is_symlink(s.root() + "/LINKS/hop"));
    }

    // Another run working in the route file's own directory makes this one change nothing.
    const std::string cleaned = test_support::read_file(data_dir + "/HROUTE.SYS");
    const held_lock other_run(data_dir);
    const run_result busy = s.run(options);
    // The directory as the links lead to it.
    const std::string locked = c.across || c.chain ? data_dir : s.fbb_dir() + "/../DATA";
    EXPECT_EQ(busy.status, 1);
    EXPECT_EQ(busy.out, "\nStazione occupata: un altro vaskel lavora in " + locked + "\a\n");
    EXPECT_EQ(busy.errors,
              "vaskel: " + locked + ": un altro vaskel tiene bloccata questa directory\n");
    EXPECT_EQ(test_support::read_file(data_dir + "/HROUTE.SYS"), cleaned);
    EXPECT_EQ(s.read("HROUTE.OLD"), input);
  }
  // A link that leads to HROUTE.OLD itself: the old backup is the route file, and is kept.
  const station s;
  s.write("HROUTE.OLD", input);
  std::filesystem::create_symlink("HROUTE.OLD", s.path("HROUTE.SYS"));
  run_options options;
  options.kill_after_us = kBoundUs;
  const run_result r = s.run(options);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(
      r.out.ends_with("\nRinomino C:\\FBB\\HROUTE.SYS in C:\\FBB\\HROUTE.OLD"
                      "\nNon riesco a rinominare C:\\FBB\\HROUTE.SYS in C:\\FBB\\HROUTE.OLD\a"))
      << r.out;
  EXPECT_EQ(r.errors, "vaskel: " + s.path("HROUTE.OLD") + ": " + std::strerror(EEXIST) + "\n");
  EXPECT_EQ(s.read("HROUTE.OLD"), input);
  EXPECT_EQ(std::filesystem::read_symlink(s.path("HROUTE.SYS")).string(), "HROUTE.OLD");
  EXPECT_EQ(s.listing(), "HROUTE.OLD HROUTE.SYS INIT.SRV");
}

// A directory mounted read-only over itself for the guard's lifetime, where this process
// may mount (as root in the tests' machines); `error` says why not otherwise.
class read_only_mount {
 public:
  explicit read_only_mount(const std::string& dir) : dir_(dir) {
    if (::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      error = errno;
      return;
    }
    mounted_ = true;
    if (::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
      error = errno;
  }
  ~read_only_mount() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  read_only_mount(const read_only_mount&) = delete;
  read_only_mount& operator=(const read_only_mount&) = delete;
  int error = 0;

 private:
  std::string dir_;
  bool mounted_ = false;
};

// The immutable attribute on a file for the guard's lifetime (even root cannot delete it),
// where the file system keeps it; `error` says why not otherwise.
class immutable_file {
 public:
  explicit immutable_file(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_NOFOLLOW)) {
    int flags = 0;
    if (fd_ < 0 || ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0) {
      error = errno;
      return;
    }
    flags |= FS_IMMUTABLE_FL;
    if (::ioctl(fd_, FS_IOC_SETFLAGS, &flags) != 0) error = errno;
  }
  ~immutable_file() {
    int flags = 0;
    if (fd_ >= 0 && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~FS_IMMUTABLE_FL;
      ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
    }
    if (fd_ >= 0) ::close(fd_);
  }
  immutable_file(const immutable_file&) = delete;
  immutable_file& operator=(const immutable_file&) = delete;
  int error = 0;

 private:
  int fd_;
};

TEST(LiveStation, AnOldBackupThatCannotBeDeletedIsTheReasonGiven) {
  // The old HROUTE.OLD stays where it is: in a read-only directory, as a file even root may
  // not delete, as a directory. The run ends at the backup with the rename's message, and
  // standard error names HROUTE.OLD with the system's reason for keeping it (never "File
  // exists"); nothing changes.
  const std::string input = dos("X Q2DEF = Q2DEF.QA.QB\nX Q1ABC = Q1ABC.QA.QB\n");
  const std::string old = dos("X Q1OLD = Q1OLD.QA.QB\n");
  enum class kept_by { read_only_mount, immutable, directory };
  struct keep_case {
    const char* what;
    kept_by how;
    int error;
  };
  const keep_case cases[] = {
      {"a read-only mount", kept_by::read_only_mount, EROFS},
      {"an immutable HROUTE.OLD", kept_by::immutable, EPERM},
      {"HROUTE.OLD a directory", kept_by::directory, EISDIR},
  };
  for (const keep_case& c : cases) {
    SCOPED_TRACE(c.what);
    const station s;
    s.write("HROUTE.SYS", input);
    if (c.how == kept_by::directory) {
      std::filesystem::create_directory(s.path("HROUTE.OLD"));
      test_support::write_file(s.path("HROUTE.OLD") + "/KEEP", old);
    } else {
      s.write("HROUTE.OLD", old);
    }
    const std::string before = test_support::snapshot(s.root());
    std::optional<read_only_mount> mount;
    std::optional<immutable_file> immutable;
    if (c.how == kept_by::read_only_mount) {
      mount.emplace(s.fbb_dir());
      if (mount->error != 0) {
        std::printf("[ kept     ] skipped \"%s\": %s\n", c.what, std::strerror(mount->error));
        continue;
      }
    }
    if (c.how == kept_by::immutable) {
      immutable.emplace(s.path("HROUTE.OLD"));
      if (immutable->error != 0) {
        std::printf("[ kept     ] skipped \"%s\": %s\n", c.what, std::strerror(immutable->error));
        continue;
      }
    }
    run_options options;
    options.kill_after_us = kBoundUs;
    const run_result r = s.run(options);
    const std::string renaming = "\nRinomino C:\\FBB\\HROUTE.SYS in C:\\FBB\\HROUTE.OLD";
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, run_header(false) + pass_progress("kk") + renaming +
                         "\nNon riesco a rinominare C:\\FBB\\HROUTE.SYS in C:\\FBB\\HROUTE.OLD\a");
    EXPECT_EQ(r.errors, "vaskel: " + s.path("HROUTE.OLD") + ": " + std::strerror(c.error) + "\n");
    immutable.reset();
    mount.reset();
    EXPECT_EQ(test_support::snapshot(s.root()), before);
  }
}

// A route file that ends its data with Ctrl-Z and then lies mostly in holes, as a user can
// make one (truncate -s 16M): 8 MiB of hole, a few bytes of data, 8 MiB of hole to its end.
const std::string kSparseLines = dos("X Q1ABC = Q1ABC.QA.QB\n# commento\nX Q2DEF = Q2DEF.QA.QB\n");
constexpr off_t kSparseTail = 8 << 20;
constexpr off_t kSparseSize = 16 << 20;

void write_sparse_route_file(const std::string& path) {
  test_support::write_file(path, kSparseLines + "\x1A");
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, "tail\r\n", 6, kSparseTail), 6);
  ASSERT_EQ(::ftruncate(fd, kSparseSize), 0);
  ::close(fd);
}

struct stat stat_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

TEST(LiveStation, AFileWithAllTheNamesItMayHaveIsNeverCopied) {
  // A route file given names elsewhere besides HROUTE.SYS, up to the most its file system
  // allows (link(2) answers EMLINK): HROUTE.OLD can be no further name of it, and a copy of
  // a file someone gave that many names is not made in its place (it could fill the disk):
  // the run ends at the backup with the rename's message and one line on standard error,
  // and the station, HROUTE.OLD included, is as it was. Below the limit, the name the run
  // tries first is gone again and the run completes as any other.
  struct names_case {
    const char* what;
    bool real_limit;   // names made until the file system refuses one, and the program run
    int link_refusal;  // else: the fault seam's answer to every link, with one name elsewhere
  };
  const names_case cases[] = {
      {"the file system's own limit", true, 0},
      {"EMLINK through the seam", false, EMLINK},
      {"one name elsewhere, below the limit", false, 0},
  };
  const std::string old = dos("X Q1OLD = Q1OLD.QA.QB\n");
  const std::string renaming = "\nRinomino C:\\FBB\\HROUTE.SYS in C:\\FBB\\HROUTE.OLD";
  for (const names_case& c : cases) {
    SCOPED_TRACE(c.what);
    const station s;
    const test_support::scratch_dir elsewhere;  // the same file system as the station
    write_sparse_route_file(s.path("HROUTE.SYS"));
    s.write("HROUTE.OLD", old);
    int64_t names = 1;
    if (c.real_limit) {
      for (; names < 70000; ++names)
        if (::link(s.path("HROUTE.SYS").c_str(), (elsewhere / std::to_string(names)).c_str()) != 0)
          break;
      if (names == 70000 || errno != EMLINK) {
        std::printf("[ names    ] skipped \"%s\": the file system gave %ld names\n", c.what,
                    static_cast<long>(names));
        continue;
      }
    } else {
      ASSERT_EQ(::link(s.path("HROUTE.SYS").c_str(), (elsewhere / "second").c_str()), 0);
      ++names;
    }
    const std::string before = test_support::snapshot(s.root());
    run_result r;
    if (c.real_limit) {
      run_options options;
      options.kill_after_us = kBoundUs;
      r = s.run(options);
    } else {
      const test_support::env_guard drive_c("VASKEL_DRIVE_C", s.root().c_str());
      platform::disk d;
      test_support::refuse_links(d, c.link_refusal);
      r = run_in_process(s.fbb_dir(), false, d);
    }
    if (c.link_refusal == 0 && !c.real_limit) {
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, complete_run("kxk"));
      EXPECT_EQ(r.errors, "");
      EXPECT_EQ(s.read("HROUTE.SYS"), dos("X Q1ABC = Q1ABC.QA.QB\nX Q2DEF = Q2DEF.QA.QB\n"));
      EXPECT_EQ(s.listing(), "HROUTE.OLD HROUTE.SYS INIT.SRV VASKEL.RES");
      EXPECT_EQ(stat_of(s.path("HROUTE.OLD")).st_ino, stat_of(elsewhere / "second").st_ino);
      EXPECT_EQ(stat_of(elsewhere / "second").st_nlink, 2u);
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, run_header(false) + pass_progress("kxk") + renaming +
                         "\nNon riesco a rinominare C:\\FBB\\HROUTE.SYS in C:\\FBB\\HROUTE.OLD\a");
    EXPECT_EQ(r.errors, console::texts::too_many_names(s.path("HROUTE.SYS"), names));
    EXPECT_EQ(test_support::snapshot(s.root()), before);
    EXPECT_EQ(stat_of(s.path("HROUTE.SYS")).st_nlink, static_cast<nlink_t>(names));
  }
}

TEST(LiveStation, ACopiedBackupKeepsTheRouteFilesHoles) {
  // Without hard links HROUTE.OLD is a copy: of a route file that lies mostly in holes, a
  // copy with the same bytes and no more disk blocks than the route file, holes in the
  // middle and at the end kept; the run is that of a station with links.
  const station s;
  const test_support::env_guard drive_c("VASKEL_DRIVE_C", s.root().c_str());
  write_sparse_route_file(s.path("HROUTE.SYS"));
  const std::string before = s.read("HROUTE.SYS");
  const blkcnt_t blocks = stat_of(s.path("HROUTE.SYS")).st_blocks;
  ASSERT_LT(blocks * 512, kSparseSize / 16) << "the scratch file system keeps no holes";
  platform::disk linked;
  const run_result reference = run_in_process(s.fbb_dir(), false, linked);
  ASSERT_EQ(reference.status, 0);
  const std::string cleaned = s.read("HROUTE.SYS");
  for (const bool sort : {false, true}) {
    SCOPED_TRACE(sort ? "with /S" : "without /S");
    std::filesystem::remove(s.path("HROUTE.OLD"));
    std::filesystem::remove(s.path("VASKEL.RES"));
    write_sparse_route_file(s.path("HROUTE.SYS"));
    platform::disk d;
    test_support::refuse_links(d, EOPNOTSUPP);
    const run_result r = run_in_process(s.fbb_dir(), sort, d);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, "");
    if (!sort) {
      EXPECT_EQ(r.out, reference.out);
    }
    EXPECT_EQ(s.read("HROUTE.SYS"), cleaned);
    EXPECT_EQ(s.read("HROUTE.OLD"), before);
    const struct stat backup = stat_of(s.path("HROUTE.OLD"));
    EXPECT_EQ(backup.st_size, kSparseSize);
    EXPECT_EQ(backup.st_nlink, 1u);
    EXPECT_LE(backup.st_blocks, blocks);
    EXPECT_EQ(s.listing(), "HROUTE.OLD HROUTE.SYS INIT.SRV VASKEL.RES");
  }
}

}  // namespace
}  // namespace e2e
