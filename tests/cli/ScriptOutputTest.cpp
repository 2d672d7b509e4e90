// vantrel-compare's output for scripts and its ends: a run that could not finish, exact
// record lists, exclusions and the summary line.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "ToolRun.h"

namespace vantrel::test {
namespace {

constexpr uid_t kNobody = 65534;

class ScriptOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reachable by the unprivileged user some tests run as, whose TMPDIR is its own.
    chmod(temp.Path().c_str(), 0755);
    MakeDir(temp / "a");
    MakeDir(temp / "b");
    MakeDir(tmp / "run");
    if (geteuid() == 0) chown((tmp / "run").c_str(), kNobody, kNobody);
    chmod(tmp.Path().c_str(), 0755);
  }

  Outcome Run(std::vector<std::string> args, bool unprivileged = false) {
    Launch launch;
    launch.args = std::move(args);
    launch.tmpdir = tmp / "run";
    launch.unprivileged = unprivileged;
    return RunTool(launch);
  }

  TempDir temp;
  TempDir tmp;
};

TEST_F(ScriptOutputTest, AnUnreadableRootGivesTheNotCompleteSectionAndTrouble) {
  if (!CanRunUnprivileged()) GTEST_SKIP() << "no setpriv to run as an unprivileged user";
  WriteFile(temp / "a/x", "1");
  ASSERT_EQ(chmod((temp / "b").c_str(), 0), 0);
  const Outcome run = Run({"-q", temp / "a", temp / "b"}, true);
  chmod((temp / "b").c_str(), 0755);

  EXPECT_EQ(run.status, 2);
  const std::string root = temp / "b/";
  const std::string tail = CrLfLines(
      {"", std::string(20, '-') + "  ENTRIES THAT COULD NOT BE READ", "", "", "",
       "\"   " + root + "   \"    Permission denied", "", "",
       std::string(20, '-') + "  COMPARISON NOT COMPLETE", "", "", "",
       "   " + root + ": Permission denied", ""});
  ASSERT_GE(run.out.size(), tail.size()) << run.out;
  EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail) << run.out;
  EXPECT_NE(run.out.find("NO FILE MISSING ERRORS FOUND"), std::string::npos);
  EXPECT_EQ(Entries(tmp / "run"), std::vector<std::string>{});
}

}  // namespace
}  // namespace vantrel::test
