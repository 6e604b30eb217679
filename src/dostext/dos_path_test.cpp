/*
 * Checks splitting, joining and upper-casing of DOS path text with tables of literal cases. The
 * split test also joins the parts it got, so one table covers both directions. Joining has a table
 * of its own for parts that split_path never returns, such as a directory without a final
 * separator.
 */
#include "dostext/dos_path.h"

#include <gtest/gtest.h>

#include <string>

namespace dostext {
namespace {

TEST(DosPath, SplitsAndJoinsAgain) {
  struct split_case {
    std::string path;
    dos_path_parts parts;
    std::string joined;  // the parts joined again
  };
  // The edge cases show where a part stays empty: "1:X" has no drive because 1 is no letter,
  // ".profile" is all extension, and "NAME." keeps a lone dot as its extension so that joining
  // restores it.
  const split_case cases[] = {
      {"C:\\FBB\\X.EXE", {"C", "\\FBB\\", "X", ".EXE"}, "C:\\FBB\\X.EXE"},
      {"c:/fbb/x.exe", {"c", "/fbb/", "x", ".exe"}, "c:/fbb/x.exe"},
      {"C:\\FBB/SUB\\X", {"C", "\\FBB/SUB\\", "X", ""}, "C:\\FBB/SUB\\X"},
      {"   C:\\FBB\\X.EXE", {"C", "\\FBB\\", "X", ".EXE"}, "C:\\FBB\\X.EXE"},
      {" \\FBB\\SYSTEM", {"", "\\FBB\\", "SYSTEM", ""}, "\\FBB\\SYSTEM"},
      {"C:\\FBB\\LOG\\", {"C", "\\FBB\\LOG\\", "", ""}, "C:\\FBB\\LOG\\"},
      {"C:\\FBB.D\\NAME", {"C", "\\FBB.D\\", "NAME", ""}, "C:\\FBB.D\\NAME"},
      {"C:\\FBB\\A.B.C", {"C", "\\FBB\\", "A.B", ".C"}, "C:\\FBB\\A.B.C"},
      {"D:ANY.TXT", {"D", "", "ANY", ".TXT"}, "D:ANY.TXT"},
      {"C:", {"C", "", "", ""}, "C:"},
      {"ANY.TXT", {"", "", "ANY", ".TXT"}, "ANY.TXT"},
      {".profile", {"", "", "", ".profile"}, ".profile"},
      {"NAME.", {"", "", "NAME", "."}, "NAME."},
      {"/opt/fbb/vaskel", {"", "/opt/fbb/", "vaskel", ""}, "/opt/fbb/vaskel"},
      {"1:X", {"", "", "1:X", ""}, "1:X"},
      {"", {"", "", "", ""}, ""},
      {"   ", {"", "", "", ""}, ""},
  };
  for (const split_case& c : cases) {
    SCOPED_TRACE("path \"" + c.path + "\"");
    const dos_path_parts parts = split_path(c.path);
    EXPECT_EQ(parts.drive, c.parts.drive);
    EXPECT_EQ(parts.directory, c.parts.directory);
    EXPECT_EQ(parts.name, c.parts.name);
    EXPECT_EQ(parts.extension, c.parts.extension);
    // Joins the parts just split, not the expected ones, so this is a true round trip.
    EXPECT_EQ(join_path(parts), c.joined);
  }
}

TEST(DosPath, JoinAddsColonBackslashAndDot) {
  struct join_case {
    dos_path_parts parts;
    std::string path;
  };
  // An empty directory adds no backslash: "D:VASKEL.RES" must not turn into a path from the root
  // of D.
  const join_case cases[] = {
      {{"C", "\\FBB", "INIT", "SRV"}, "C:\\FBB\\INIT.SRV"},
      {{"C", "\\FBB\\", "INIT", ".SRV"}, "C:\\FBB\\INIT.SRV"},
      {{"", "/opt/fbb/", "INIT", ".SRV"}, "/opt/fbb/INIT.SRV"},
      {{"", "FBB", "VASKEL", ".RES"}, "FBB\\VASKEL.RES"},
      {{"D", "", "VASKEL", ".RES"}, "D:VASKEL.RES"},
      {{"", "", "VASKEL", ".RES"}, "VASKEL.RES"},
      {{"", "", "NAME", ""}, "NAME"},
  };
  for (const join_case& c : cases) EXPECT_EQ(join_path(c.parts), c.path);
}

TEST(DosPath, UpperCasesOnlyAToZ) {
  EXPECT_EQ(upper_cased("c:\\fbb\\hroute.sys"), "C:\\FBB\\HROUTE.SYS");
  // Neighbours of the letters and code page 437 letters stay as they are.
  const std::string others("@[`{~\x84\x94\x81\x87\xA4\0", 11);
  // The length 11 given to others takes in its final NUL, and the letters on both sides show that
  // folding carries on past it.
  EXPECT_EQ(upper_cased("az" + others + "AZ09"), "AZ" + others + "AZ09");
}

}  // namespace
}  // namespace dostext
