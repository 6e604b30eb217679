#include "run/route_name_check.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "console/texts.h"
#include "test_support.h"

namespace run {
namespace {

// A look of the check that fails leaves it unable to tell whether the route file is the
// report or the configuration: the run is refused with the route file's read message, and
// standard error names where the look stopped and the system's answer.
TEST(RouteNameCheck, ALookThatFailsRefusesTheRouteFile) {
  const test_support::scratch_dir dir;
  test_support::write_file(dir / "HROUTE.SYS", "X Q1ABC = Q1ABC.QA.QB\r\n");
  test_support::write_file(dir / "INIT.SRV", "x\r\n");
  const fbb_paths paths{"C:\\FBB\\",
                        {"C:\\FBB\\HROUTE.SYS", dir / "HROUTE.SYS"},
                        {"C:\\FBB\\HROUTE.OLD", dir / "HROUTE.OLD"},
                        {"C:\\FBB\\VASKEL.RES", dir / "VASKEL.RES"}};
  platform::disk counted;
  ASSERT_TRUE(check_route_name(counted, paths, dir / "HROUTE.SYS", dir / "INIT.SRV", false).ok());
  ASSERT_GT(counted.operations, 0);
  for (int64_t k = 0; k < counted.operations; ++k) {
    SCOPED_TRACE(k);
    platform::disk faulted;
    faulted.fail_at = k;
    faulted.fail_error = EACCES;
    base::status checked =
        check_route_name(faulted, paths, dir / "HROUTE.SYS", dir / "INIT.SRV", false);
    ASSERT_FALSE(checked.ok());
    const base::failure& f = checked.error();
    EXPECT_EQ(f.message, console::texts::cannot_read_route("C:\\FBB\\HROUTE.SYS"));
    const std::string lead = "vaskel: ";
    const size_t end = f.standard_error.find(": non so dire");
    ASSERT_NE(end, std::string::npos) << f.standard_error;
    const std::string place = f.standard_error.substr(lead.size(), end - lead.size());
    EXPECT_EQ(f.standard_error, console::texts::route_not_judged(place, EACCES));
    EXPECT_TRUE(place == "/" || dir.path().starts_with(place + "/") ||
                place.starts_with(dir.path()))
        << place;
  }
  EXPECT_EQ(console::texts::route_not_judged("/srv/FBB", EACCES),
            "vaskel: /srv/FBB: non so dire se il file delle rotte e' un file della stazione "
            "(Permission denied)\n");
}

}  // namespace
}  // namespace run
