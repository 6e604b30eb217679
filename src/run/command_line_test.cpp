#include "run/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace run {
namespace {

// Builds an argv as a program receives it: a name in place 0, which the reader skips, and a null
// pointer after the last argument that is not counted in argc. The pointers are taken only after
// the insert, which may move the strings.
command_line read(std::vector<std::string> args) {
  args.insert(args.begin(), "vaskel");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return read_command_line(static_cast<int>(args.size()), argv.data());
}

// Each row also checks the neighbouring options, to show that taking the file uses up exactly the
// right arguments.
TEST(CommandLine, ConfigFileInEachOfItsSpellings) {
  struct config_case {
    std::vector<std::string> args;
    std::string file;
    bool sort;
    bool quiet;
  };
  const config_case cases[] = {
      {{"-c", "/etc/fbb.conf"}, "/etc/fbb.conf", false, false},
      {{"-c/etc/fbb.conf", "/S"}, "/etc/fbb.conf", true, false},
      {{"-qc", "fbb.conf", "/s"}, "fbb.conf", true, true},
      {{"-qcfbb.conf"}, "fbb.conf", false, true},
      {{"--config=/etc/fbb.conf"}, "/etc/fbb.conf", false, false},
      {{"--config", "/S"}, "/S", false, false},  // the next argument is the file, whatever it is
      {{"--config=", "-q"}, "", false, true},
      {{"-c", "a", "--config", "b", "/S"}, "b", true, false},  // the last one counts
      {{"/S", "-c", "-n"}, "-n", true, false},
  };
  for (const config_case& c : cases) {
    const command_line line = read(c.args);
    SCOPED_TRACE(c.args[0]);
    EXPECT_EQ(line.what, command_line::asks::run);
    EXPECT_TRUE(line.config_given);
    EXPECT_EQ(line.config_file, c.file);
    EXPECT_EQ(line.sort, c.sort);
    EXPECT_EQ(line.quiet, c.quiet);
    // The last row contains "-n" as the file of -c, so it must not turn on the dry run.
    EXPECT_FALSE(line.dry_run);
  }
  EXPECT_FALSE(read({"/S"}).config_given);
  // After "--" nothing is an option.
  const command_line after_end = read({"--", "-c", "x"});
  EXPECT_FALSE(after_end.config_given);
  // "-c" is here the first argument that is not an option, so it takes the place of the switch,
  // and it is not /S.
  EXPECT_FALSE(after_end.sort);
}

TEST(CommandLine, ConfigWithoutItsFileIsAUsageError) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-c"}, {"/S", "-nc"}, {"--config"}}) {
    const command_line line = read(args);
    EXPECT_EQ(line.what, command_line::asks::usage_error) << args.back();
    EXPECT_TRUE(line.lacks_argument);
    // For the group "-nc" the message names only the letter that lacks its value, "-c", not the
    // whole argument.
    EXPECT_EQ(line.not_understood, args.back() == "--config" ? "--config" : "-c");
  }
  // The first problem wins: the later --config without a value must not set lacks_argument beside
  // "-x".
  const command_line unknown_first = read({"-x", "--config"});
  EXPECT_EQ(unknown_first.not_understood, "-x");
  EXPECT_FALSE(unknown_first.lacks_argument);
  EXPECT_EQ(read({"--config", "-h"}).what, command_line::asks::run);  // "-h" is the file
  // A request for help outranks the missing value that follows it.
  EXPECT_EQ(read({"-h", "--config"}).what, command_line::asks::help);
}

TEST(CommandLine, UserInEachOfItsSpellings) {
  struct user_case {
    std::vector<std::string> args;
    std::string user;
    bool dry_run;
  };
  const user_case cases[] = {
      {{"-u", "fbb"}, "fbb", false},
      {{"-ufbb", "/S"}, "fbb", false},
      {{"-nu", "1000"}, "1000", true},
      {{"-nufbb"}, "fbb", true},
      {{"--user=fbb"}, "fbb", false},
      {{"--user", "-n"}, "-n", false},           // the next argument is the user, whatever it is
      {{"-u", "a", "--user", "b"}, "b", false},  // the last one counts
  };
  for (const user_case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const command_line line = read(c.args);
    EXPECT_EQ(line.what, command_line::asks::run);
    EXPECT_TRUE(line.user_given);
    EXPECT_EQ(line.user, c.user);
    EXPECT_EQ(line.dry_run, c.dry_run);
    EXPECT_FALSE(line.config_given);
  }
  EXPECT_FALSE(read({"/S", "-n"}).user_given);
  // The c inside the group is part of the value, not a second option.
  const command_line both = read({"-ucfbb"});  // -u takes the rest: the user "cfbb"
  EXPECT_EQ(both.user, "cfbb");
  EXPECT_FALSE(both.config_given);
  for (const char* option : {"-u", "--user"}) {
    // The switch before the option must not be taken as its value; only what follows counts.
    const command_line lacking = read({"/S", option});
    EXPECT_EQ(lacking.what, command_line::asks::usage_error) << option;
    EXPECT_TRUE(lacking.lacks_argument);
    EXPECT_EQ(lacking.not_understood, option);
  }
}

// The arguments that do nothing, in order: every one that is no option and does not turn
// the sort on, a /S after the first of them marked. The values of -c and -u are no such
// arguments; after "--" everything is.
TEST(CommandLine, ListsTheArgumentsThatDoNothing) {
  struct ignored_case {
    std::vector<std::string> args;
    bool sort;
    std::vector<std::pair<std::string, bool>> ignored;
  };
  const ignored_case cases[] = {
      {{"/S"}, true, {}},
      {{"-n", "/s", "-q"}, true, {}},
      {{"S"}, false, {{"S", false}}},
      {{"/SORT", "-n"}, false, {{"/SORT", false}}},
      {{"x", "/S"}, false, {{"x", false}, {"/S", true}}},
      {{"/S", "/s", "y"}, true, {{"/s", true}, {"y", false}}},
      {{"-c", "S", "-u", "/S", "z"}, false, {{"z", false}}},
      {{"--", "-n", "/S"}, false, {{"-n", false}, {"/S", true}}},
      {{"-", ""}, false, {{"-", false}, {"", false}}},
  };
  for (const ignored_case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const command_line line = read(c.args);
    EXPECT_EQ(line.what, command_line::asks::run);
    EXPECT_EQ(line.sort, c.sort);
    std::vector<std::pair<std::string, bool>> ignored;
    for (const ignored_argument& a : line.ignored) ignored.emplace_back(a.text, a.sort_switch);
    EXPECT_EQ(ignored, c.ignored);
  }
  // An option the operator may have meant as the sort is marked for its own usage line.
  EXPECT_TRUE(read({"-ns"}).meant_sort);
  EXPECT_TRUE(read({"--sort"}).meant_sort);
  EXPECT_FALSE(read({"--sorted"}).meant_sort);
  EXPECT_FALSE(read({"-x", "-S"}).meant_sort);  // only the first unknown option is named
}

}  // namespace
}  // namespace run
