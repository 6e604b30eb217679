// -u USER: the run acts as that user, chosen before anything of the station is read.
#pragma once

#include <string>

#include "base/outcome.h"

namespace run {

/// Makes the run the user named by `user` (a name, or a numeric id): root becomes that user
/// for good, groups and all; any other user must name himself and goes on as he is. An
/// unknown user, or another user named by one who is not root, is a usage error (status 2);
/// a switch the system refuses fails with its answer on standard error.
base::status act_as_user(const std::string& user);

}  // namespace run
