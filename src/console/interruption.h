// An interruption (SIGINT, SIGTERM, SIGHUP) as the run acts on it: a failure that shows the
// interrupted message and ends the process by the signal.
#pragma once

#include <string>

#include "base/outcome.h"
#include "console/texts.h"
#include "platform/signals.h"

namespace console {

/// Whether an interruption has been recorded.
inline bool interrupted() {
  return platform::interruption() != 0;
}

/// The end of a run stopped by the recorded interruption.
inline base::failure interruption_failure() {
  return {.message = std::string(texts::interrupted), .signal = platform::interruption()};
}

/// The interruption as a failure when one has been recorded; otherwise done.
inline base::status stop_if_interrupted() {
  if (interrupted()) return interruption_failure();
  return base::done{};
}

}  // namespace console
