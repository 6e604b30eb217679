/*
 * Turns argv into a command_line in one pass from left to right. Each argument is an option, the
 * value an option uses up, or a plain argument, and the helpers write straight into the result. An
 * unknown option or a lacking value does not stop the pass; the first one is kept aside and
 * becomes a usage error at the end, unless help or version was asked for.
 */
#include "run/command_line.h"

#include <string_view>

namespace run {

namespace {

bool is_sort_switch(std::string_view argument) {
  return argument.size() == 2 && argument[0] == '/' && (argument[1] == 'S' || argument[1] == 's');
}

// The options an operator may give meaning the sort, which the switch /S asks for.
bool looks_like_sort(std::string_view option) {
  return option == "-s" || option == "-S" || option == "--sort";
}

// Takes one option in: false when it is not one the program knows.
bool take_long(std::string_view name, command_line& line) {
  if (name == "--help") {
    // Only the default gives way, so with "-V -h" the version stays asked for.
    if (line.what == command_line::asks::run) line.what = command_line::asks::help;
  } else if (name == "--version") {
    if (line.what == command_line::asks::run) line.what = command_line::asks::version;
  } else if (name == "--dry-run") {
    line.dry_run = true;
  } else if (name == "--quiet") {
    line.quiet = true;
  } else {
    return false;
  }
  return true;
}

// Each letter goes through its long name, so both spellings have one effect; c and u never get
// here, as they end a group.
bool take_short(char letter, command_line& line) {
  switch (letter) {
    case 'h':
      return take_long("--help", line);
    case 'V':
      return take_long("--version", line);
    case 'n':
      return take_long("--dry-run", line);
    case 'q':
      return take_long("--quiet", line);
    default:
      return false;
  }
}

}  // namespace

command_line read_command_line(int argc, char** argv) {
  command_line line;
  bool options_end = false;
  bool switch_seen = false;
  std::string unknown;
  bool unknown_lacks_argument = false;
  // The value of -c, --config, -u or --user: the text given, else the next argument, which
  // it uses up.
  const auto take_value = [&](std::string_view given, bool attached, std::string_view option,
                              int& i, bool& value_given, std::string& value) {
    if (!attached) {
      // The value and its flag stay as they were, and the lack is noted only when no earlier
      // option was kept: "-x --config" names -x.
      if (i + 1 >= argc || argv[i + 1] == nullptr) {
        if (unknown.empty()) {
          unknown = option;
          unknown_lacks_argument = true;
        }
        return;
      }
      // Moves the caller's loop on, so the value is not read again as an option: "-c -n" names the
      // file -n.
      given = argv[++i];
    }
    value_given = true;
    value = given;
  };
  const auto take_config = [&](std::string_view given, bool attached, std::string_view option,
                               int& i) {
    take_value(given, attached, option, i, line.config_given, line.config_file);
  };
  const auto take_user = [&](std::string_view given, bool attached, std::string_view option,
                             int& i) {
    take_value(given, attached, option, i, line.user_given, line.user);
  };
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
    const std::string_view argument(argv[i]);
    const bool option = !options_end && argument.size() > 1 && argument[0] == '-';
    if (!option) {
      const bool sort_switch = is_sort_switch(argument);
      if (!switch_seen) line.sort = sort_switch;
      if (switch_seen || !sort_switch) line.ignored.push_back({std::string(argument), sort_switch});
      switch_seen = true;
      continue;
    }
    if (argument == "--") {
      options_end = true;
    } else if (argument == "--config") {
      take_config({}, false, argument, i);
    } else if (argument.starts_with("--config=")) {
      // An attached value counts even when empty: "--config=" gives an empty file name with
      // config_given set.
      take_config(argument.substr(9), true, {}, i);
    } else if (argument == "--user") {
      take_user({}, false, argument, i);
    } else if (argument.starts_with("--user=")) {
      take_user(argument.substr(7), true, {}, i);
    } else if (argument[1] == '-') {
      if (!take_long(argument, line) && unknown.empty()) unknown = argument;
    } else {
      // In -nqcFILE the letters n and q are taken one by one, then c takes FILE and ends the
      // group.
      for (size_t at = 1; at < argument.size(); ++at) {
        const char letter = argument[at];
        if (letter == 'c' || letter == 'u') {
          const std::string_view rest = argument.substr(at + 1);
          if (letter == 'c')
            take_config(rest, !rest.empty(), "-c", i);
          else
            take_user(rest, !rest.empty(), "-u", i);
          break;
        }
        // An unknown letter does not end the group: -xq names -x and still turns quiet on.
        if (!take_short(letter, line) && unknown.empty()) unknown = std::string{'-', letter};
      }
    }
  }
  if (line.what == command_line::asks::run && !unknown.empty()) {
    line.what = command_line::asks::usage_error;
    line.not_understood = unknown;
    line.lacks_argument = unknown_lacks_argument;
    line.meant_sort = looks_like_sort(unknown);
  }
  return line;
}

}  // namespace run
