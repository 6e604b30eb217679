/*
 * Checks each list twice, by a direct call and through `read_environment` with the variable set to
 * match, so that the passing on of null and empty is covered too.
 */
#include "platform/fbb_conf_places.h"

#include <gtest/gtest.h>

#include "platform/environment.h"
#include "test_support.h"

namespace platform {
namespace {

TEST(FbbConfPlaces, TheUsualFourOrTheListTheVariableGives) {
  struct places_case {
    const char* variable;  // null: unset
    std::vector<std::string> places;
  };
  // The last list has four parts, two of them empty, and gives two places; the relative one stays
  // as written.
  const places_case cases[] = {
      {nullptr,
       {"/etc/ax25/fbb/fbb.conf", "/usr/local/etc/ax25/fbb/fbb.conf", "/etc/ax25/fbb.conf",
        "/usr/local/etc/ax25/fbb.conf"}},
      {"", {}},
      {"/a/fbb.conf", {"/a/fbb.conf"}},
      {"/a/fbb.conf::rel/fbb.conf:", {"/a/fbb.conf", "rel/fbb.conf"}},
  };
  for (const places_case& c : cases) {
    const test_support::env_guard variable("VASKEL_FBBCONF_PATH", c.variable);
    EXPECT_EQ(fbb_conf_places(c.variable), c.places) << (c.variable ? c.variable : "(unset)");
    EXPECT_EQ(read_environment().fbb_conf_places, c.places)
        << (c.variable ? c.variable : "(unset)");
  }
}

}  // namespace
}  // namespace platform
