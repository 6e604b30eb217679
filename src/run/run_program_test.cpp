#include "run/run_program.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <exception>
#include <new>
#include <string>

namespace run {
namespace {

// Runs the program once in this process, so that its handlers are in place, and gives what
// it showed.
std::string run_for_version() {
  std::string argv0 = "/nowhere/vaskel";
  std::string option = "--version";
  char* argv[] = {argv0.data(), option.data(), nullptr};
  platform::disk d;
  std::string shown;
  std::string errors;
  const program_end end = run_program(2, argv, d, {&shown, &errors});
  EXPECT_EQ(end.exit_status, 0);
  EXPECT_EQ(errors, "");
  return shown;
}

// An end that nothing caught is a fault of the program: said so on standard error, status 1,
// and never the text of memory exhaustion.
TEST(RunProgramDeathTest, AnUncaughtFaultIsNotShownAsMemoryExhaustion) {
  EXPECT_EXIT(
      {
        run_for_version();
        ::dup2(STDERR_FILENO, STDOUT_FILENO);  // both streams into what the test reads
        std::terminate();
      },
      testing::ExitedWithCode(1), "^vaskel: errore interno del programma, lavoro interrotto\n$");
}

// Once the reserve was given up to an allocation that failed, the same end is memory
// exhaustion, with its message line.
TEST(RunProgramDeathTest, AnEndAfterTheReserveWasGivenUpIsMemoryExhaustion) {
  EXPECT_EXIT(
      {
        run_for_version();
        // What a failed allocation does: its handler gives the reserve up and raises.
        try {
          std::get_new_handler()();
        } catch (const std::bad_alloc&) {
        }
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
        std::terminate();
      },
      testing::ExitedWithCode(1), "^\nErrore allocazione memoria\\.\n$");
}

}  // namespace
}  // namespace run
