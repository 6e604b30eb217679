/*
 * Looks the account up first, so an unknown name fails for root and others alike, and only then
 * decides by the effective user whether to switch, go on or refuse.
 */
#include "run/user_switch.h"

#include "console/texts.h"
#include "platform/switch_user.h"
#include "platform/user_accounts.h"

namespace run {

base::status act_as_user(const std::string& user) {
  const platform::user_account account = platform::find_user(user);
  if (!account.found)
    return base::failure{
        .message = {}, .standard_error = console::texts::unknown_user(user), .exit_status = 2};
  const uid_t running_as = platform::effective_user();
  if (running_as != 0) {
    // Ids are compared, not names, so a numeric id or a second name for the same uid passes too.
    if (account.uid == running_as) return base::done{};
    return base::failure{
        .message = {},
        .standard_error = console::texts::only_root_switches(user, platform::user_name(running_as)),
        .exit_status = 2};
  }
  if (const int error = platform::switch_to_user(account); error != 0)
    return base::failure{.message = {},
                         .standard_error = console::texts::user_switch_refused(user, error)};
  return base::done{};
}

}  // namespace run
