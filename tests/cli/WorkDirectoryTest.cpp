// vantrel-compare's work directory is the run's own: reached through a descriptor, never by
// its path again; removed when its run dies, by the next run; never touched once it is gone.

#include <fcntl.h>
#include <limits.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "ToolRun.h"

namespace vantrel::test {
namespace {

bool Eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 10000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

class WorkDirectoryTest : public ToolTest {
 protected:
  std::string Run1() const { return tmp / "run/vantrel1"; }
};

// Whoever may rename entries of a TMPDIR without the sticky bit swaps the work directory for
// a link in the middle of the run: the run goes on in its own directory, and nothing is
// written, read or deleted where the link leads.
TEST_F(WorkDirectoryTest, AWorkDirectorySwappedForALinkSendsNothingWhereItLeads) {
  if (!CanRunUnprivileged()) GTEST_SKIP() << "no setpriv to run as an unprivileged user";
  // Each unreadable directory is one line on standard error, which is not read until the swap
  // is done: the run is held in its scan, with its error files open.
  for (int i = 0; i < 2000; ++i) {
    char name[80];
    std::snprintf(name, sizeof name, "/an-unreadable-directory-with-a-rather-long-name-%04d", i);
    MakeDir(temp / "a" + name);
    chmod((temp / "a" + name).c_str(), 0);
  }
  MakeDir(temp / "b/only-here");
  const std::string elsewhere = temp / "elsewhere";
  MakeDir(elsewhere);
  chmod(elsewhere.c_str(), 0777);
  for (const char* name : {"1", "2", "3"}) {
    WriteFile(elsewhere + "/" + name, "not the program's\r\n");
    chmod((elsewhere + "/" + name).c_str(), 0666);
  }

  int errPipe[2];
  ASSERT_EQ(pipe2(errPipe, O_CLOEXEC), 0);
  TempDir capture;
  const int out = open((capture / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  const pid_t pid = Start(Tool({"-q", temp / "a", temp / "b"}, true), out, errPipe[1]);
  close(out);
  close(errPipe[1]);
  const int full = fcntl(errPipe[0], F_GETPIPE_SZ) - 200;
  EXPECT_TRUE(Eventually([&] {
    int held = 0;
    ioctl(errPipe[0], FIONREAD, &held);
    return held >= full;
  })) << "the run did not fill its standard error";
  ASSERT_EQ(rename(Run1().c_str(), (tmp / "run/moved").c_str()), 0);
  ASSERT_EQ(symlink(elsewhere.c_str(), Run1().c_str()), 0);
  const std::string err = ReadAll(errPipe[0]);
  close(errPipe[0]);

  EXPECT_EQ(Finish(pid), 2);
  EXPECT_EQ(Entries(elsewhere), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(ReadFile(elsewhere + "/1"), "not the program's\r\n");
  const std::string report = ReadFile(capture / "out");
  EXPECT_NE(report.find("/B/ONLY-HERE/   \"    does not exist in"), std::string::npos) << report;
  EXPECT_EQ(report.find("not the program's"), std::string::npos) << report;
  // The run's own directory lost its files; its name was taken, so it cannot be removed.
  EXPECT_EQ(Entries(tmp / "run/moved"), std::vector<std::string>{});
  EXPECT_NE(err.find("cannot remove the work directory " + Run1()), std::string::npos) << err;
}

// A TMPDIR so long that the paths of the work files pass PATH_MAX: the run works, and its
// work directory goes.
TEST_F(WorkDirectoryTest, ATmpdirWhoseWorkFilePathsPassPathMax) {
  MakeDir(temp / "a/only-here");
  std::string deep = tmp / "run";
  while (deep.size() < PATH_MAX - 16) {
    deep += "/" + std::string(std::min<size_t>(200, PATH_MAX - 16 - deep.size()), 'd');
    MakeDir(deep);
  }
  Launch launch = Tool({"-q", temp / "a", temp / "b"});
  launch.tmpdir = deep;
  const Outcome run = RunTool(launch);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.out.find("/A/ONLY-HERE/   \"    does not exist in"), std::string::npos);
  EXPECT_EQ(Entries(deep), std::vector<std::string>{});
}

// A run killed outright leaves its work directory; the next run of the user removes it, but
// never the directory of a run that is still going.
TEST_F(WorkDirectoryTest, WhatAKilledRunLeftTheNextRunRemoves) {
  MakeDir(temp / "a/only-here");
  // A FIFO nobody reads holds a run in open() with its report built.
  auto heldRun = [&](const std::string& fifo) {
    EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const pid_t pid = Start(Tool({"-q", "-o", fifo, temp / "a", temp / "b"}), kClosed, kClosed);
    EXPECT_TRUE(WaitsIn(pid, "wait_for_partner")) << "the run did not reach its output";
    return pid;
  };
  const pid_t killed = heldRun(temp / "fifo1");
  kill(killed, SIGKILL);
  EXPECT_EQ(Finish(killed), 128 + SIGKILL);
  ASSERT_EQ(Entries(tmp / "run"), std::vector<std::string>{"vantrel1"});
  EXPECT_EQ(ReadFile(Run1() + "/lock"), std::to_string(killed) + "\n");

  // The next run takes the number back; a third one, while it goes on, takes the next.
  const pid_t going = heldRun(temp / "fifo2");
  EXPECT_EQ(ReadFile(Run1() + "/lock"), std::to_string(going) + "\n");
  EXPECT_EQ(Run({"-q", temp / "a", temp / "b"}).status, 1);
  EXPECT_EQ(Entries(tmp / "run"), std::vector<std::string>{"vantrel1"});
  EXPECT_EQ(ReadFile(Run1() + "/lock"), std::to_string(going) + "\n");
  EXPECT_NE(ReadFile(temp / "fifo2"), "");
  EXPECT_EQ(Finish(going), 1);
  EXPECT_EQ(Entries(tmp / "run"), std::vector<std::string>{});
}

// The run has removed its directory and waits to write its summary line to a full pipe when
// the signal comes; by then another run may have taken the same name. The watcher that ends
// the program after its grace period touches nothing of it.
TEST_F(WorkDirectoryTest, ASignalAfterTheRemovalLeavesTheNextRunsDirectoryAlone) {
#if defined(VANTREL_UNDER_THREAD_SANITIZER)
  GTEST_SKIP() << "ThreadSanitizer runs a signal's handler only once the call that the signal "
                  "came in has returned, and this write() to a full pipe never returns";
#endif
  int errPipe[2];
  ASSERT_EQ(pipe2(errPipe, O_CLOEXEC), 0);
  fcntl(errPipe[1], F_SETFL, O_NONBLOCK);
  const std::string filler(4096, 'x');
  while (write(errPipe[1], filler.data(), filler.size()) > 0) {
  }
  fcntl(errPipe[1], F_SETFL, 0);
  const int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t pid = Start(Tool({temp / "a", temp / "b"}), out, errPipe[1]);
  close(out);
  close(errPipe[1]);
  ASSERT_TRUE(WaitsIn(pid, "pipe_write")) << "the run did not reach its summary line";
  EXPECT_EQ(Entries(tmp / "run"), std::vector<std::string>{});

  MakeDir(Run1());
  for (const char* name : {"1", "2", "3", "result.txt"})
    WriteFile(Run1() + "/" + name, "the next run's");
  kill(pid, SIGTERM);
  EXPECT_EQ(Finish(pid), 128 + SIGTERM);
  close(errPipe[0]);
  EXPECT_EQ(Entries(Run1()), (std::vector<std::string>{"1", "2", "3", "result.txt"}));
}

}  // namespace
}  // namespace vantrel::test
