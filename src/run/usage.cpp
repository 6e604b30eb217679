/*
 * Matches only the first argument, exactly and with letter case; with no argument there is no
 * text.
 */
#include "run/usage.h"

#include "console/texts.h"

namespace run {

std::optional<std::string_view> asked_text(int argc, char** argv) {
  if (argc < 2 || argv[1] == nullptr) return std::nullopt;
  const std::string_view first(argv[1]);
  if (first == "--help") return console::texts::usage();
  if (first == "--version") return console::texts::version();
  return std::nullopt;
}

}  // namespace run
