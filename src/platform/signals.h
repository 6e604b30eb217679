// Interruptions from outside: SIGINT (Ctrl-C), SIGTERM (a service manager stopping the job)
// and SIGHUP (a closed terminal) are only recorded when they arrive; the run acts on them at
// points where it knows every file it has made. A file-size limit is an ordinary write
// failure, never the end of the process.
#pragma once

namespace platform {

/// Records the three interruptions from now on, forgetting any recorded before; one that
/// was ignored when the program started (as under nohup) stays ignored. Ignores SIGXFSZ.
/// Gives back the handling found, and forgets what was recorded, when the guard goes. Guards may
/// follow one another in one process, as when the run is called many times; they must not overlap.
class interruption_guard {
 public:
  interruption_guard();
  ~interruption_guard();
  interruption_guard(const interruption_guard&) = delete;
  interruption_guard& operator=(const interruption_guard&) = delete;
};

/// The first interruption recorded since the guard began, or 0.
int interruption();

/// A write to a pipe or socket whose reader has gone fails with EPIPE from now on, instead of
/// ending the process by SIGPIPE.
void ignore_broken_pipe();

/// Ends the process as the signal's default action does (unblocked first, so that it takes
/// effect at once); should the process live on, it ends with status 128 + the signal.
[[noreturn]] void end_by_signal(int signal);

}  // namespace platform
