// Errors as values: a step either yields its result or the failure that ends the run.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace base {

/// Which step failed, for the failures whose texts the run puts to them from their cause
/// (`none`: the failure carries its texts itself).
enum class failed_step : unsigned char {
  none,
  route_read,        // the route file `shown` could not be read
  file_write,        // a new file (the route file, the report) could not be made or written
  report_open,       // the report `shown` could not be opened
  sort_source,       // the sort's source could not be opened or read: `shown` is its path
  run_file_made,     // the run file `shown` could not be made
  run_file_written,  // a run file could not be written
  merge_made,        // the run file `shown` of a merge could not be made
  merge,             // a merge could not read its runs or write its run file
  opening,           // the file `shown` could not be opened
  reading,           // the file `shown` could not be read
  writing,           // the file `shown` could not be written
  source_changed,    // the route file `shown` (`about` on the host) changed as it was read
  changed_after,     // the route file `about` was seen changed after the result took its place
  placing,           // the sorted result `shown` (`about` on the host, the new file at
                     // `host_path`) was not put in place: `replaced` says at which step
};

/// The step of putting a new file in another's place that failed. `checking`: the file being
/// replaced changed; `unchecked`: the check could not look at it (the system's answer).
/// `changed_after`: the replaced file was changed within the bytes read, seen once the new
/// file had taken its place.
enum class replace_step : unsigned char {
  none,
  making,
  giving_owner,
  syncing,
  checking,
  unchecked,
  renaming,
  syncing_directory,
  carrying,
  changed_after
};

/// The end of a run: the exact console text to show before the program ends with its exit
/// status (1 unless said otherwise) and, when the system refused the step, what it refused:
/// the host path of the file (empty where no file is involved, as for memory) and the
/// system's error number (0 when the failure did not come from the system). A failure of
/// the command line has its text for standard error instead, and its own status. An
/// interruption ends a run the same way, with the signal that stopped it: the process then
/// ends by that signal.
struct failure {
  std::string message;
  std::string host_path = {};
  int error_number = 0;
  std::string standard_error = {};
  int exit_status = 1;
  int signal = 0;
  /// The cause, when the texts are still to be put to it, with the paths they name.
  failed_step step = failed_step::none;
  replace_step replaced = replace_step::none;  // for `placing`
  std::string shown = {};
  std::string about = {};
};

/// A failure that carries only its cause: the step, the file's host path and the system's
/// error number, with the paths its texts name.
inline failure caused(failed_step step, std::string shown, failure system = {}) {
  system.step = step;
  system.shown = std::move(shown);
  return system;
}

/// The failure `cause` (whose host path and system's answer it keeps) with this message.
inline failure because(std::string message, failure cause) {
  cause.message = std::move(message);
  return cause;
}

/// Marks a step that yields nothing but success.
struct done {};

/// A step's result, or the failure that ends the run. Propagate with TRY.
template <typename T>
class [[nodiscard]] outcome {
 public:
  outcome(T value) : state_(std::move(value)) {}  // NOLINT: implicit by design
  outcome(failure f) : state_(std::move(f)) {}    // NOLINT: implicit by design

  bool ok() const { return state_.index() == 0; }
  T& value() & { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  failure& error() { return std::get<1>(state_); }

 private:
  std::variant<T, failure> state_;
};

using status = outcome<done>;

}  // namespace base

/// Evaluates an outcome; on failure returns that failure from the enclosing function,
/// otherwise yields the value.
#define TRY(expression)                                           \
  ({                                                              \
    auto try_result_ = (expression);                              \
    if (!try_result_.ok()) return std::move(try_result_.error()); \
    std::move(try_result_).value();                               \
  })
