// Names planted where the run makes or reads its files before it starts, and run files a run
// killed outright left in the current directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "console/texts.h"
#include "e2e/planted.h"
#include "e2e/promise.h"
#include "platform/disk.h"

namespace e2e {
namespace {

TEST(LiveStation, NamesPlantedBeforeTheRun) {
  // What stands at a name before the run, and how the run ends: the files it makes are made
  // new (a link or FIFO in the way is deleted, never followed or opened), the files it reads
  // must be regular ones once opened (a link to one is followed), and a directory in the way
  // is a failure of that step.
  const std::string input = dos("X Q2DEF = Q2DEF.QA.QB\nX Q1ABC = Q1ABC.QA.QB\n# nota\n");
  const std::string sorted = dos("X Q1ABC = Q1ABC.QA.QB\nX Q2DEF = Q2DEF.QA.QB\n");
  const std::string old = dos("X Q1OLD = Q1OLD.QA.QB\n");
  const std::string write_failed(console::texts::write_failed);
  struct plant_case {
    const char* name;
    planted kind;
    int status;
    std::string ends_with;  // the end of the console text
    std::string route_after;
  };
  const std::string done = "\n\nTerminato..";
  const std::string unreadable_route = "\nNon riesco a leggere C:\\FBB\\HROUTE.SYS";
  const std::vector<plant_case> cases = {
      {"HROUTE.SYS", planted::fifo, 1, unreadable_route, ""},
      {"HROUTE.SYS", planted::directory, 1, unreadable_route, ""},
      {"HROUTE.OLD", planted::link_outside, 0, done, sorted},
      {"HROUTE.OLD", planted::fifo, 0, done, sorted},
      {"HROUTE.OLD", planted::directory, 1,
       "\nNon riesco a rinominare C:\\FBB\\HROUTE.SYS in C:\\FBB\\HROUTE.OLD\a", input},
      {"HROUTE.SYS.%new", planted::link_outside, 0, done, sorted},
      {"HROUTE.SYS.%new", planted::fifo, 0, done, sorted},
      {"HROUTE.SYS.%new", planted::directory, 1, write_failed, input},
      {"HROUTE.OLD.%new", planted::link_outside, 0, done, sorted},
      {"HROUTE.OLD.%new", planted::fifo, 0, done, sorted},
      {"%tmp0", planted::link_outside, 0, done, sorted},
      {"%tmp0", planted::fifo, 0, done, sorted},
      // Before the route pass, while nothing has changed.
      {"%tmp0", planted::directory, 1, "Errore: Nella scrittura del file temporaneo\n", input},
      {"VASKEL.RES", planted::link_outside, 0, done, sorted},
      {"VASKEL.RES", planted::fifo, 0, done, sorted},
      {"VASKEL.RES", planted::directory, 1, "\nNon riesco ad aprire C:\\FBB\\VASKEL.RES", sorted},
  };
  const outside_file outside;
  for (const plant_case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + name_of(c.kind));
    const station s;
    s.write("HROUTE.SYS", input);
    s.write("HROUTE.OLD", old);
    if (std::string(c.name) == "HROUTE.SYS" || std::string(c.name) == "HROUTE.OLD")
      std::filesystem::remove(s.path(c.name));
    plant(c.kind, s.path(c.name), outside.path);
    run_options options;
    options.args = {"/S"};
    options.kill_after_us = kBoundUs;
    const run_result r = s.run(options);
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_TRUE(r.out.ends_with(c.ends_with)) << testing::PrintToString(r.out);
    EXPECT_TRUE(outside.unchanged());
    if (c.status == 0) {
      EXPECT_EQ(r.errors, "");
      EXPECT_EQ(s.read("HROUTE.OLD"), input);
      EXPECT_EQ(s.listing(), "HROUTE.OLD HROUTE.SYS INIT.SRV VASKEL.RES");
    } else {
      EXPECT_EQ(r.errors.find('\n'), r.errors.size() - 1) << r.errors;
      EXPECT_TRUE(
          r.errors.starts_with("vaskel: " + s.fbb_dir() + "/" + c.name + ": ") ||
          r.errors.starts_with("vaskel: " + std::filesystem::canonical(s.fbb_dir()).string() + "/" +
                               c.name + ": "))
          << r.errors;
    }
    if (!c.route_after.empty()) {
      EXPECT_EQ(s.read("HROUTE.SYS"), c.route_after);
    }
  }
}

TEST(LiveStation, ReadNamesThatAreNoRegularFile) {
  // INIT.SRV and HROUTE.SYS that are a FIFO, a link to a device, a directory: the run ends at
  // once with the message of a failed read. A link to a regular file is read as the file.
  const outside_file outside;
  struct read_case {
    const char* name;
    std::string target;  // a link to this, or, when empty, a FIFO
    std::string out;
  };
  const std::string route_message = "\nNon riesco a leggere C:\\FBB\\HROUTE.SYS";
  const read_case cases[] = {
      {"HROUTE.SYS", "", route_message},
      {"HROUTE.SYS", "/dev/zero", route_message},
      {"HROUTE.SYS", "/tmp", route_message},
      {"INIT.SRV", "", "Spiacente non riesco ad aprire "},
      {"INIT.SRV", "/dev/zero", "Spiacente non riesco ad aprire "},
  };
  for (const read_case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " -> " + (c.target.empty() ? "FIFO" : c.target));
    const station s;
    s.write("HROUTE.SYS", dos("X Q1ABC = Q1ABC.QA.QB\n"));
    std::filesystem::remove(s.path(c.name));
    if (c.target.empty()) {
      ASSERT_EQ(::mkfifo(s.path(c.name).c_str(), 0644), 0);
    } else {
      std::filesystem::create_symlink(c.target, s.path(c.name));
    }
    run_options options;
    options.kill_after_us = kBoundUs;
    const run_result r = s.run(options);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.starts_with(c.out)) << testing::PrintToString(r.out);
    // A link at HROUTE.SYS is followed to the file it names, which is the one refused.
    const bool followed = std::string(c.name) == "HROUTE.SYS" && !c.target.empty();
    EXPECT_TRUE(r.errors.starts_with("vaskel: " + (followed ? c.target : s.path(c.name)) + ": "))
        << r.errors;
  }
  // A link at HROUTE.SYS to a regular file is followed: see ALinkAtTheRouteFileIsFollowed.
}

// What stands at a name, as a test compares it: its kind, and a file's bytes or a link's
// target.
std::string what_stands(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return "nothing";
  if (S_ISLNK(st.st_mode)) return "link to " + std::filesystem::read_symlink(path).string();
  if (S_ISDIR(st.st_mode)) return "directory of " + test_support::list_dir(path);
  if (S_ISFIFO(st.st_mode)) return "FIFO";
  return "file " + test_support::read_file(path);
}

TEST(LiveStation, LeftoverRunFilesGoBeforeASortedRunAndOnlyThen) {
  const outside_file outside;
  // Before the run, in the current directory: a sorting run deletes each name of a run file
  // ("%tmp" and digits only) that is a regular file or a symbolic link (the link itself,
  // never what it names); a directory, a FIFO and every other name stay as they were.
  struct leftover {
    const char* name;
    std::string stands;  // "file ...", "link to ...", "directory", "FIFO"
    bool goes;
  };
  const std::string precious_link = "link to " + outside.path;
  const std::vector<leftover> leftovers = {
      {"%tmp0", "file X Q5OLD = Q5OLD.QA.QB\r\n", true},  // a name the run makes again
      {"%tmp3", "file X Q6OLD = Q6OLD.QA.QB\r\n", true},
      {"%tmp221", "file ", true},
      {"%tmp007", "file 7\r\n", true},
      {"%tmp5", precious_link, true},
      {"%tmp6", "link to nowhere", true},
      {"%tmp9", "link to /tmp", true},
      {"%tmp4", "directory", false},
      {"%tmp8", "FIFO", false},
      {"%tmp", "file bare\r\n", false},
      {"%tmpx", "file x\r\n", false},
      {"%tmp1a", "file 1a\r\n", false},
      {"%tmp-1", "file -1\r\n", false},
      {"%TMP2", "file upper\r\n", false},
      {"x%tmp2", "file x2\r\n", false},
      {"%tmp2.SYS", "file dot\r\n", false},
  };
  const auto plant_leftovers = [&](const std::string& dir) {
    for (const leftover& l : leftovers) {
      const std::string path = dir + "/" + l.name;
      if (l.stands.starts_with("file ")) {
        test_support::write_file(path, l.stands.substr(5));
      } else if (l.stands.starts_with("link to ")) {
        std::filesystem::create_symlink(l.stands.substr(8), path);
      } else if (l.stands == "directory") {
        std::filesystem::create_directory(path);
        test_support::write_file(path + "/%tmp1", "inside\r\n");
      } else {
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
      }
    }
  };
  const auto expected = [](const leftover& l, bool cleared) {
    if (cleared && l.goes) return std::string("nothing");
    if (l.stands == "directory") return std::string("directory of %tmp1");
    return l.stands;
  };

  const std::string input = dos("X Q2DEF = Q2DEF.QA.QB\nX Q1ABC = Q1ABC.QA.QB\n# nota\n");
  const std::string cleaned = dos("X Q2DEF = Q2DEF.QA.QB\nX Q1ABC = Q1ABC.QA.QB\n");
  const std::string sorted = dos("X Q1ABC = Q1ABC.QA.QB\nX Q2DEF = Q2DEF.QA.QB\n");
  const std::string sorted_out = run_header(true) + pass_progress("kkx") + rename_and_write(2) +
                                 "\nOrdinamento record    ok\nScrivo C:\\FBB\\HROUTE.SYS  ok" +
                                 report_and_end();
  std::string counts = progress(3, 1, 0);
  counts.back() = '\n';
  const std::string dry_out = run_header(true) + "3\tcommento\t# nota\n" + counts +
                              "Prova a vuoto: nessun file e' stato modificato.\n";
  struct run_case {
    const char* what;
    std::vector<std::string> args;
    bool elsewhere;  // the current directory is not the station's
    bool cleared;
    std::string out;
    std::string route_after;  // the route file as it was: a dry run
  };
  const run_case cases[] = {
      {"/S in the station directory", {"/S"}, false, true, sorted_out, sorted},
      {"/S in another current directory", {"/S"}, true, true, sorted_out, sorted},
      {"without /S", {}, false, false, complete_run("kkx"), cleaned},
      {"without /S in another current directory", {}, true, false, complete_run("kkx"), cleaned},
      {"a dry run with /S", {"-n", "/S"}, false, false, dry_out, input},
  };
  for (const run_case& c : cases) {
    SCOPED_TRACE(c.what);
    const station s;
    const test_support::scratch_dir elsewhere;
    const std::string cwd = c.elsewhere ? elsewhere.path() : s.fbb_dir();
    s.write("HROUTE.SYS", input);
    plant_leftovers(cwd);
    // Names of run files in the station directory, when it is not the current one, stay.
    if (c.elsewhere) s.write("%tmp3", "station\r\n");
    run_options options;
    options.args = c.args;
    options.cwd = cwd;
    options.kill_after_us = kBoundUs;
    const run_result r = s.run(options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(s.read("HROUTE.SYS"), c.route_after);
    if (c.route_after == input) {
      EXPECT_FALSE(test_support::file_exists(s.path("HROUTE.OLD")));
      EXPECT_FALSE(test_support::file_exists(s.path("VASKEL.RES")));
    } else {
      EXPECT_EQ(s.read("HROUTE.OLD"), input);
      EXPECT_TRUE(is_report(s.read("VASKEL.RES"), {3, 1, 0}, r));
    }
    for (const leftover& l : leftovers)
      EXPECT_EQ(what_stands(cwd + "/" + l.name), expected(l, c.cleared)) << l.name;
    EXPECT_TRUE(outside.unchanged());
    if (c.elsewhere) {
      EXPECT_EQ(s.read("%tmp3"), "station\r\n");
      EXPECT_EQ(s.listing(), "%tmp3 HROUTE.OLD HROUTE.SYS INIT.SRV VASKEL.RES");
    }
  }

  // A current directory that cannot be locked (its file system refuses the lock) may be
  // another run's: its leftovers stay, the run files among them named on standard error, and
  // the run's own run files have random names.
  const station s;
  const test_support::env_guard drive_c("VASKEL_DRIVE_C", s.root().c_str());
  const auto reset = [&] {
    s.clear_but_init_srv();
    s.write("HROUTE.SYS", input);
    plant_leftovers(s.fbb_dir());
  };
  reset();
  platform::disk counted;
  run_in_process(s.fbb_dir(), true, counted);
  int refused = 0;
  for (int64_t k = 0; k < counted.operations; ++k) {
    reset();
    platform::disk d;
    d.fail_at = k;
    d.fail_error = ENOLCK;
    const run_result r = run_in_process(s.fbb_dir(), true, d);
    const std::string no_lock = "vaskel: " + s.fbb_dir() + ": " + std::strerror(ENOLCK) +
                                ", proseguo senza bloccare la directory\n";
    if (!r.errors.starts_with(no_lock)) continue;
    ++refused;
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, sorted_out);
    EXPECT_EQ(r.errors, no_lock + "vaskel: " + s.fbb_dir() +
                            ": forse lasciati da un vaskel interrotto, senza blocco non li "
                            "cancello: %tmp0 %tmp007 %tmp221 %tmp3; cancellali tu quando nessun "
                            "vaskel e' in corso\n");
    EXPECT_EQ(s.read("HROUTE.SYS"), sorted);
    for (const leftover& l : leftovers)
      EXPECT_EQ(what_stands(s.path(l.name)), expected(l, false)) << l.name;
  }
  EXPECT_EQ(refused, 1);
  EXPECT_TRUE(outside.unchanged());
}

}  // namespace
}  // namespace e2e
