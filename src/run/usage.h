// What the program says of itself when asked with --help or --version as the first argument:
// the usage text or the version, shown instead of a run.
#pragma once

#include <optional>
#include <string_view>

namespace run {

/// The text asked for when the first argument is exactly "--help" or "--version"; none for
/// any other first argument, which keeps its meaning for the run (only /S turns on sorting).
std::optional<std::string_view> asked_text(int argc, char** argv);

}  // namespace run
