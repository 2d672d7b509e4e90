// vantrel-compare under the limits of a container or a shell: few processes and threads
// (prlimit --nproc), little address space (prlimit --as). It reads with the threads it can
// have and the memory it is given; where it runs out it says so, ends with status 2 and
// leaves no work directory behind. It never aborts.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "ToolRun.h"

namespace vantrel::test {
namespace {

constexpr const char* kPrlimit = "/usr/bin/prlimit";

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || \
    defined(VANTREL_UNDER_THREAD_SANITIZER)
constexpr bool kSanitized = true;  // the sanitizers map terabytes of shadow memory
#else
constexpr bool kSanitized = false;
#endif
#if defined(__SANITIZE_THREAD__) || defined(VANTREL_UNDER_THREAD_SANITIZER)
constexpr int kSanitizerTasks = 1;  // ThreadSanitizer runs a thread of its own in every program
#else
constexpr int kSanitizerTasks = 0;
#endif

class LimitsTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    if (access(kPrlimit, X_OK) != 0) GTEST_SKIP() << "no prlimit";
    // Differences of each kind, and a directory large enough for its lengths to be shared
    // out among threads and for its listing to take some memory.
    for (const std::string side : {"a", "b"}) {
      MakeDir(temp / (side + "/many"));
      for (int k = 0; k < 2500; ++k)
        WriteFile(temp / (side + "/many/" + std::to_string(k) + std::string(100, 'x')), "1");
      WriteFile(temp / (side + "/size"), side == "a" ? "1" : "22");
    }
    MakeDir(temp / "a/only");
  }

  // Enough directories to keep every reader busy.
  void AddManyDirectories() {
    for (const std::string side : {"a", "b"}) {
      for (int d = 0; d < 300; ++d) {
        const std::string dir = side + "/d" + std::to_string(d) + "/";
        MakeDir(temp / dir);
        for (int k = 0; k < 8; ++k)
          WriteFile(temp / (dir + std::to_string(k) + std::string(40, 'x')), "1");
      }
    }
  }

  // Runs vantrel-compare with the arguments under the limit ("--nproc=2"), as user when not
  // 0, with TMPDIR tmp / "run".
  Outcome RunLimited(const std::string& limit, std::vector<std::string> args, uid_t user = 0) {
    Launch launch = Tool({});
    if (user != 0) {
      EXPECT_EQ(chown((tmp / "run").c_str(), user, user), 0);
      const std::string id = std::to_string(user);
      launch.program = "/usr/bin/setpriv";
      launch.args = {"--reuid=" + id, "--regid=" + id, "--clear-groups", kPrlimit, limit, "--"};
    } else {
      launch.program = kPrlimit;
      launch.args = {limit, "--"};
    }
    launch.args.push_back(VANTREL_COMPARE);
    launch.args.insert(launch.args.end(), args.begin(), args.end());
    return RunTool(launch);
  }
};

// As a user of its own, of whom nothing else runs, allowed one task in all (no thread), two
// (the signal watcher only) or a few: the same report and status as without a limit, a word
// on standard error only where no thread at all could be had.
TEST_F(LimitsTest, FewThreadsGiveTheSameReport) {
  if (geteuid() != 0 || !CanRunUnprivileged()) {
    GTEST_SKIP() << "a limit of tasks is set for a user of the test's own";
  }
  const uid_t user = 60000 + static_cast<uid_t>(getpid() % 5000);
  const Outcome unlimited = Run({"-q", "-j", "1", temp / "a", temp / "b"});
  ASSERT_EQ(unlimited.status, 1) << unlimited.err;
  for (const char* tasks : {"1", "2", "4"}) {
    for (const std::vector<std::string>& jobs :
         {std::vector<std::string>{}, std::vector<std::string>{"-j", "8"}}) {
      SCOPED_TRACE(testing::Message() << tasks << " tasks, " << jobs.size() << " job options");
      std::vector<std::string> args = jobs;
      args.insert(args.end(), {"-q", temp / "a", temp / "b"});
      const Outcome limited = RunLimited(std::string("--nproc=") + tasks, args, user);
      EXPECT_EQ(limited.status, 1) << limited.err;
      EXPECT_EQ(limited.out, unlimited.out);
      const bool told = limited.err.find("cannot start a thread") != std::string::npos;
      EXPECT_EQ(told, std::stoi(tasks) - kSanitizerTasks <= 1) << limited.err;
      EXPECT_TRUE(Entries(tmp / "run").empty());
    }
  }
}

// Under ulimit -v 400000 the run reads with as many threads as it would anywhere, up to 16.
TEST_F(LimitsTest, ASmallRunInFourHundredMegabytesOfAddressSpace) {
  if (kSanitized) GTEST_SKIP() << "a sanitized build needs far more address space";
  AddManyDirectories();
  const Outcome unlimited = Run({"-q", "-j", "1", temp / "a", temp / "b"});
  for (const char* jobs : {"6", "16"}) {
    SCOPED_TRACE(jobs);
    const Outcome limited =
        RunLimited("--as=409600000", {"-q", "-j", jobs, temp / "a", temp / "b"});
    EXPECT_EQ(limited.status, 1) << limited.err;
    EXPECT_EQ(limited.out, unlimited.out);
    EXPECT_TRUE(Entries(tmp / "run").empty());
  }
}

// From an address space too small for the listing of the large directory up to one that
// holds the run: every run ends with its report's status or with status 2 and the system's
// reason, never by a signal, and leaves no work directory.
TEST_F(LimitsTest, MemoryThatRunsOutEndsTheRunWithTroubleAndNothingLeft) {
  if (kSanitized) GTEST_SKIP() << "a sanitized build needs far more address space";
  int ranOut = 0;
  for (int megabytes = 10; megabytes <= 40; megabytes += 3) {
    for (const char* jobs : {"1", "4"}) {
      SCOPED_TRACE(testing::Message() << megabytes << " MB, -j " << jobs);
      const Outcome limited = RunLimited("--as=" + std::to_string(megabytes << 20),
                                         {"-q", "-j", jobs, temp / "a", temp / "b"});
      if (limited.status == 2) {
        EXPECT_NE(limited.err.find("Cannot allocate memory"), std::string::npos) << limited.err;
        ++ranOut;
      } else {
        EXPECT_EQ(limited.status, 1) << limited.err;
      }
      EXPECT_TRUE(Entries(tmp / "run").empty());
    }
  }
  EXPECT_GT(ranOut, 0) << "no limit was small enough for the memory to run out";
}

}  // namespace
}  // namespace vantrel::test
