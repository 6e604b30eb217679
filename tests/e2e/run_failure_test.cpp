// Runs that end in a failure: the message, exit status 1, and what is left on disk.
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "e2e/station.h"

namespace e2e {
namespace {

const std::string kInput =
    dos("# commento\n"
        "X Q1ABC = Q1ABC.QA.QB\n"
        "X Q2DEF = Q2DEF.QA.QB\n"
        "X q1abc = Q1ABC.QC.QD\n");
const std::string kVerdicts = "xkkd";
const std::string kCleaned = dos("X q1abc = Q1ABC.QC.QD\nX Q2DEF = Q2DEF.QA.QB\n");
const std::string kBackup = dos("X Q9OLD = Q9OLD.QA.QB\n");

std::string thirteen_meaningful_lines() {
  // The full INIT.SRV without its last meaningful lines, so that the 14th never comes.
  std::string text = init_srv("C:\\FBB\\", "C:\\FBB\\");
  return dos(text.substr(0, text.find("C:\\FBB\\\nfine")));
}

struct config_case {
  const char* name;
  bool present;
  std::string bytes;
};

TEST(RunFailure, StationConfigurationMissingOrShort) {
  const std::vector<config_case> cases = {
      {"INIT.SRV missing", false, ""},
      {"INIT.SRV empty", true, ""},
      {"13 meaningful lines", true, thirteen_meaningful_lines()},
      {"13 meaningful lines, the last without LF", true,
       thirteen_meaningful_lines().substr(0, thirteen_meaningful_lines().size() - 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const station s;
    if (c.present)
      s.write("INIT.SRV", c.bytes);
    else
      std::filesystem::remove(s.path("INIT.SRV"));
    s.write("HROUTE.SYS", kInput);
    s.write("HROUTE.OLD", kBackup);
    const run_result r = s.run();
    EXPECT_EQ(r.status, 1);
    // The path is built from argument 0 and not upper-cased.
    EXPECT_EQ(r.out, "Spiacente non riesco ad aprire " + s.fbb_dir() + "/INIT.SRV\a\n");
    EXPECT_EQ(s.read("HROUTE.SYS"), kInput);
    EXPECT_EQ(s.read("HROUTE.OLD"), kBackup);
    EXPECT_EQ(s.listing(), c.present ? "HROUTE.OLD HROUTE.SYS INIT.SRV" : "HROUTE.OLD HROUTE.SYS");
  }
}

TEST(RunFailure, RouteFileMissing) {
  const station s;
  s.write("HROUTE.OLD", kBackup);
  const run_result r = s.run_with({"/S"});
  EXPECT_EQ(r.status, 1);
  // Before the banner: nothing else is shown.
  EXPECT_EQ(r.out, "\nNon riesco a leggere C:\\FBB\\HROUTE.SYS");
  EXPECT_EQ(s.read("HROUTE.OLD"), kBackup);
  EXPECT_EQ(s.listing(), "HROUTE.OLD INIT.SRV");
}

TEST(RunFailure, RouteFileThatCannotBeRead) {
  const station s;
  std::filesystem::create_directory(s.path("HROUTE.SYS"));
  s.write("HROUTE.SYS/X", kInput);
  s.write("HROUTE.OLD", kBackup);
  const run_result r = s.run();
  EXPECT_EQ(r.status, 1);
  // Only a regular file is read: a directory fails as it opens, before the banner.
  EXPECT_EQ(r.out, "\nNon riesco a leggere C:\\FBB\\HROUTE.SYS");
  EXPECT_EQ(s.read("HROUTE.OLD"), kBackup);
  EXPECT_EQ(test_support::list_dir(s.path("HROUTE.SYS")), "X");
  EXPECT_EQ(s.read("HROUTE.SYS/X"), kInput);
  EXPECT_EQ(s.listing(), "HROUTE.OLD HROUTE.SYS INIT.SRV");
}

TEST(RunFailure, BackupThatCannotBeReplaced) {
  const station s;
  s.write("HROUTE.SYS", kInput);
  std::filesystem::create_directory(s.path("HROUTE.OLD"));
  s.write("HROUTE.OLD/KEEP", kBackup);
  const run_result r = s.run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, run_header(false) + pass_progress(kVerdicts) +
                       "\nRinomino C:\\FBB\\HROUTE.SYS in C:\\FBB\\HROUTE.OLD"
                       "\nNon riesco a rinominare C:\\FBB\\HROUTE.SYS in C:\\FBB\\HROUTE.OLD\a");
  EXPECT_EQ(s.read("HROUTE.SYS"), kInput);
  EXPECT_EQ(test_support::list_dir(s.path("HROUTE.OLD")), "KEEP");
  EXPECT_EQ(s.read("HROUTE.OLD/KEEP"), kBackup);
  EXPECT_EQ(s.listing(), "HROUTE.OLD HROUTE.SYS INIT.SRV");
}

// The console text of a writer that showed `shown` records and then failed.
std::string failed_writer(long shown) {
  std::string text = rename_and_write(shown);
  return text.substr(0, text.size() - 5) + "\nErrore in scrittura\n\a\n";
}

TEST(RunFailure, NewRouteFileCannotBeWritten) {
  // The file-size limit lets the first bytes through and fails every write after them.
  const station s;
  s.write("HROUTE.SYS", kInput);
  run_options options;
  options.file_size_limit = 10;
  const run_result r = s.run(options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, run_header(false) + pass_progress(kVerdicts) + failed_writer(2));
  // The new file never took the route file's place: both names hold the route file as it was.
  EXPECT_EQ(s.read("HROUTE.OLD"), kInput);
  EXPECT_EQ(s.read("HROUTE.SYS"), kInput);
  EXPECT_EQ(s.listing(), "HROUTE.OLD HROUTE.SYS INIT.SRV");
}

TEST(RunFailure, WriteFailureStopsTheWriterBeforeTheLastRecord) {
  // Far more records than any write buffer holds: the failure is seen before the last one.
  std::string input;
  const long records = 40000;
  for (long i = 0; i < records; ++i) input += numbered_record(i);
  input = dos(input);
  const station s;
  s.write("HROUTE.SYS", input);
  run_options options;
  options.file_size_limit = 4096;
  const run_result r = s.run(options);
  EXPECT_EQ(r.status, 1);
  const std::string before_writer = run_header(false) + pass_progress(std::string(records, 'k'));
  ASSERT_TRUE(r.out.starts_with(before_writer));
  // Find how many writer lines were shown and compare the whole text.
  const std::string writer_part = r.out.substr(before_writer.size());
  const std::string writer_line = "Scrivo il record # 1       in C:\\FBB\\HROUTE.SYS";
  const long shown =
      static_cast<long>((writer_part.size() - failed_writer(0).size()) / writer_line.size());
  EXPECT_LT(shown, records);
  RecordProperty("records_shown", std::to_string(shown));
  EXPECT_EQ(writer_part, failed_writer(shown));
  EXPECT_EQ(s.read("HROUTE.OLD"), input);
  EXPECT_EQ(s.read("HROUTE.SYS"), input);
  EXPECT_EQ(s.listing(), "HROUTE.OLD HROUTE.SYS INIT.SRV");
}

TEST(RunFailure, MemoryExhaustedDuringTheRoutePass) {
  if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer reserves more address space than the limit";
  constexpr long kLimit = 32L << 20;
  run_options options;
  options.address_space_limit = kLimit;
  {
    // The limit leaves the program room to start and to finish a small run.
    const station s;
    s.write("HROUTE.SYS", kInput);
    const run_result r = s.run(options);
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(r.out, complete_run(kVerdicts));
  }
  // Distinct records of 79 bytes each whose lines alone need more than the limit.
  std::string input;
  long lines = 0;
  for (long i = 0; input.size() <= static_cast<size_t>(kLimit) + (8L << 20); ++i, ++lines) {
    std::string line = numbered_record(i);
    line.pop_back();
    line.resize(78, '-');
    input += line + "\n";
  }
  const station s;
  s.write("HROUTE.SYS", input);
  s.write("HROUTE.OLD", kBackup);
  const run_result r = s.run(options);
  EXPECT_EQ(r.status, 1);
  const std::string header = run_header(false);
  const std::string message = "\nErrore allocazione memoria.\n";
  ASSERT_TRUE(r.out.starts_with(header));
  ASSERT_TRUE(r.out.ends_with(message))
      << r.out.substr(r.out.size() - std::min<size_t>(200, r.out.size()));
  // The progress lines in between are those of the first lines read, one for each.
  const std::string shown =
      r.out.substr(header.size(), r.out.size() - header.size() - message.size());
  long read = 0;
  std::string expected;
  while (expected.size() < shown.size()) expected += progress(++read, 0, 0);
  EXPECT_LT(read, lines);
  RecordProperty("lines_read", std::to_string(read));
  EXPECT_TRUE(shown == expected) << "progress lines differ";
  // Nothing on disk has changed.
  EXPECT_TRUE(s.read("HROUTE.SYS") == input);
  EXPECT_EQ(s.read("HROUTE.OLD"), kBackup);
  EXPECT_EQ(s.listing(), "HROUTE.OLD HROUTE.SYS INIT.SRV");
}

}  // namespace
}  // namespace e2e
