// The watcher that ends vantrel-compare after a signal's grace period: what it waits for and
// what it removes, each in a process of its own (a death test) that the signal ends.

#include "Interrupts.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "TestSupport.h"

namespace vantrel::cli {
namespace {

using namespace std::chrono_literals;

// A report written over in place is finished before the signal ends the program, however
// long that takes beyond the grace period: an end in between would leave it half new, half
// old.
TEST(InterruptsDeathTest, AFileWrittenInPlaceIsWholeBeforeTheSignalEndsTheProgram) {
  EXPECT_EXIT(
      {
        Interrupts::Catch();
        const OutputWatch watch = Interrupts::WatchOutput();
        watch.InPlace(true);
        raise(SIGTERM);
        std::this_thread::sleep_for(3s);  // past the grace period of 2 s
        std::fputs("whole\n", stderr);
        watch.InPlace(false);
        for (;;)
          pause();
      },
      ::testing::KilledBySignal(SIGTERM), "^whole\n$");
}

// The new file written beside the destination, not yet renamed over it, goes with the
// program.
TEST(InterruptsDeathTest, TheNewFileBesideTheDestinationGoesWithTheProgram) {
  test::TempDir temp;
  const std::string beside = temp / ".report.txt.vantrel-abcdef";
  test::WriteFile(beside, "half a report");
  EXPECT_EXIT(
      {
        Interrupts::Catch();
        Interrupts::WatchOutput().TemporaryFile(beside);
        raise(SIGTERM);
        for (;;)
          pause();  // as a flush that never returns
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_FALSE(test::Exists(beside));
}

}  // namespace
}  // namespace vantrel::cli
