// Errors as values: a step either yields its result or the failure that ends the run.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace base {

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
};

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
