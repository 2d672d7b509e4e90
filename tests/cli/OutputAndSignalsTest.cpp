// vantrel-compare as scripts and services meet it: odd destinations for the report, closed
// and broken streams, signals in the middle of a run, names that hold control characters.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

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

size_t CountLines(const std::string& text, const std::string& prefix) {
  size_t count = 0;
  for (size_t at = 0; at < text.size();) {
    if (text.compare(at, prefix.size(), prefix) == 0) ++count;
    const size_t end = text.find('\n', at);
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return count;
}

// Whether a private mount namespace can be had here: root, and unshare allowed.
bool CanUnshareMounts() {
  if (geteuid() != 0 || access("/usr/bin/unshare", X_OK) != 0) return false;
  Launch probe;
  probe.program = "/usr/bin/unshare";
  probe.args = {"-m", "/bin/true"};
  return RunTool(probe).status == 0;
}

class OutputAndSignalsTest : public ToolTest {
 protected:
  std::vector<std::string> LeftInTmp() { return Entries(tmp / "run"); }

  // Runs a shell script in a private mount namespace with the tool as $1, the trees as $2
  // and $3, and the empty directory "scratch" as $4, on which the script mounts what it
  // needs: what it mounts and makes there no one else ever sees.
  Outcome InPrivateMountNamespace(const std::string& script) {
    Launch inNamespace = Tool({"-m", "/bin/sh", "-c", script, "sh", VANTREL_COMPARE, temp / "a",
                               temp / "b", temp / "scratch"});
    inNamespace.program = "/usr/bin/unshare";
    return RunTool(inNamespace);
  }

  // Side a has count files that b lacks, with long names: a report of about 90 bytes each.
  void MakeLargeReport(int count) {
    for (int i = 0; i < count; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "/a-file-missing-on-the-other-side-%05d.txt", i);
      WriteFile(temp / "a" + name, "");
    }
  }
};

TEST_F(OutputAndSignalsTest, AFifoASymbolicLinkAndA0600FileAsTheOutput) {
  MakeDir(temp / "a/only-here");
  const Outcome reference = RunTool(Tool({"-q", temp / "a", temp / "b"}));
  ASSERT_EQ(reference.status, 1);

  const std::string fifo = temp / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string fromFifo;
  std::thread reader([&] { fromFifo = ReadFile(fifo); });
  const Outcome toFifo = RunTool(Tool({"-q", "-o", fifo, temp / "a", temp / "b"}));
  reader.join();
  EXPECT_EQ(toFifo.status, 1) << toFifo.err;
  EXPECT_EQ(fromFifo, reference.out);
  struct stat st;
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  // The link is followed and stays; the file it leads to keeps its mode 0600, which a
  // rename of the work directory's file would have made 0644.
  WriteFile(temp / "private.txt", "an older report");
  ASSERT_EQ(chmod((temp / "private.txt").c_str(), 0600), 0);
  ASSERT_EQ(symlink("private.txt", (temp / "link").c_str()), 0);
  for (const std::string& output : {temp / "link", temp / "private.txt"}) {
    const Outcome run = RunTool(Tool({"-q", "-o", output, temp / "a", temp / "b"}));
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(ReadFile(temp / "private.txt"), reference.out);
    ASSERT_EQ(lstat((temp / "private.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(lstat((temp / "link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
  }
  EXPECT_EQ(LeftInTmp(), std::vector<std::string>{});
}

TEST_F(OutputAndSignalsTest, StandardOutputNamedAsTheOutputKeepsItsPositionAndMode) {
  MakeDir(temp / "a/only-here");
  const Outcome reference = RunTool(Tool({"-q", temp / "a", temp / "b"}));
  WriteFile(temp / "log", "earlier lines\n");
  const int log = open((temp / "log").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(log, 0);
  const pid_t pid = Start(Tool({"-q", "-o", "/dev/stdout", temp / "a", temp / "b"}), log, kClosed);
  close(log);
  EXPECT_EQ(Finish(pid), 1);
  EXPECT_EQ(ReadFile(temp / "log"), "earlier lines\n" + reference.out);
}

// -o naming standard output fails as writing to it does when it was closed: into the
// /dev/null that stands in for it, no report can go.
TEST_F(OutputAndSignalsTest, StandardOutputNamedAsTheOutputWhenItIsClosed) {
  MakeDir(temp / "a/only-here");
  for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
    TempDir capture;
    const int err = open((capture / "err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    EXPECT_EQ(Finish(Start(Tool({"-q", "-o", name, temp / "a", temp / "b"}), kClosed, err)), 2)
        << name;
    close(err);
    EXPECT_EQ(ReadFile(capture / "err"),
              "vantrel-compare: cannot write " + std::string(name) + ": Bad file descriptor\n");
  }
  EXPECT_EQ(LeftInTmp(), std::vector<std::string>{});
}

// A place the report cannot go is said before the comparison, which may take hours, starts:
// nothing of the trees is read, not even the entry that would be a problem.
TEST_F(OutputAndSignalsTest, AnOutputThatCannotBeWrittenIsFoundBeforeTheComparison) {
  MakeDir(temp / "a/loop");
  ASSERT_EQ(symlink("..", (temp / "a/loop/up").c_str()), 0);
  MakeDir(temp / "out");
  const std::string outDir = temp / "out";
  struct Case {
    std::string output, message;
  };
  for (const Case& c : std::vector<Case>{
           {outDir, "cannot write " + outDir + ": Is a directory"},
           {outDir + "/missing/report.txt",
            "cannot create a file in " + outDir + "/missing: No such file or directory"},
       }) {
    const Outcome run = Run({"--follow-links", "-o", c.output, temp / "a", temp / "b"});
    EXPECT_EQ(run.status, 2) << c.output;
    EXPECT_EQ(run.err, "vantrel-compare: " + c.message + "\n");
    EXPECT_EQ(LeftInTmp(), std::vector<std::string>{});
  }
  EXPECT_EQ(Entries(outDir), std::vector<std::string>{});
}

TEST_F(OutputAndSignalsTest, DeviceNodesStayDevices) {
  if (!CanUnshareMounts()) GTEST_SKIP() << "device nodes are made in a private mount namespace";
  MakeDir(temp / "a/only-here");
  MakeDir(temp / "scratch");
  // The nodes live on a tmpfs that only the namespace sees; the real /dev is not touched.
  const std::string script = R"sh(
    mount -t tmpfs tmpfs "$4" || exit 99
    mknod -m 666 "$4/null" c 1 3 && mknod -m 666 "$4/full" c 1 7 || exit 98
    "$1" -q -o "$4/null" "$2" "$3"; echo "null $? $(stat -c %F "$4/null")"
    "$1" -q -o "$4/full" "$2" "$3" 2>"$4/said"; echo "full $? $(stat -c %F "$4/full")"
    cat "$4/said"; ls -A "$4"
  )sh";
  const Outcome run = InPrivateMountNamespace(script);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "null 1 character special file\n"
            "full 2 character special file\n"
            "vantrel-compare: cannot write " +
                temp / "scratch/full" +
                ": No space left on device\n"
                "full\nnull\nsaid\n");
  EXPECT_EQ(Entries(temp / "scratch"), std::vector<std::string>{});
  EXPECT_EQ(LeftInTmp(), std::vector<std::string>{});
}

TEST_F(OutputAndSignalsTest, AFullDiskLeavesTheOldFileAsItWas) {
  if (!CanUnshareMounts()) GTEST_SKIP() << "a small file system is mounted in a private namespace";
  MakeLargeReport(1500);
  MakeDir(temp / "scratch");
  // A 64 KiB file system cannot take the report of about 130 KB, neither as a new file beside
  // the old one nor written over a file with two names.
  const std::string script = R"sh(
    mount -t tmpfs -o size=64k tmpfs "$4" || exit 99
    echo older >"$4/single"; echo older >"$4/linked"; ln "$4/linked" "$4/other"
    "$1" -q -o "$4/single" "$2" "$3" 2>"$4/said"; echo "single $?"
    "$1" -q -o "$4/linked" "$2" "$3" 2>>"$4/said"; echo "linked $?"
    cat "$4/single" "$4/linked" "$4/other" "$4/said"; ls -A "$4"
  )sh";
  const std::string scratch = temp / "scratch";
  const Outcome run = InPrivateMountNamespace(script);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "single 2\nlinked 2\nolder\nolder\nolder\n"
            "vantrel-compare: cannot write " +
                scratch +
                "/single: No space left on device\n"
                "vantrel-compare: cannot write " +
                scratch +
                "/linked: No space left on device\n"
                "linked\nother\nsaid\nsingle\n");
  EXPECT_EQ(LeftInTmp(), std::vector<std::string>{});
}

TEST_F(OutputAndSignalsTest, ClosedAndBrokenStandardOutput) {
  MakeLargeReport(3000);
  const Launch run = Tool({"-q", temp / "a", temp / "b"});
  TempDir capture;
  const int err = open((capture / "err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  EXPECT_EQ(Finish(Start(run, kClosed, err)), 2);
  close(err);
  EXPECT_EQ(ReadFile(capture / "err"),
            "vantrel-compare: cannot write the report to standard output: Bad file descriptor\n");
  const int helpErr = open((capture / "help").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  EXPECT_EQ(Finish(Start(Tool({"--help"}), kClosed, helpErr)), 2);
  close(helpErr);
  EXPECT_EQ(ReadFile(capture / "help"),
            "vantrel-compare: cannot write to standard output: Bad file descriptor\n");

  // As `vantrel-compare a b | head -1`: the reader goes after one line, the rest of a report
  // far larger than the pipe holds cannot be written, and that alone is not worth a message.
  int pipeFds[2];
  ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
  const int err2 = open((capture / "err2").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  const pid_t pid = Start(run, pipeFds[1], err2);
  close(pipeFds[1]);
  close(err2);
  char first[2] = {};
  ASSERT_EQ(read(pipeFds[0], first, 2), 2);
  EXPECT_EQ(std::string(first, 2), "\r\n");
  close(pipeFds[0]);
  EXPECT_EQ(Finish(pid), 2);
  EXPECT_EQ(ReadFile(capture / "err2"), "");
  EXPECT_EQ(LeftInTmp(), std::vector<std::string>{});
}

TEST_F(OutputAndSignalsTest, ClosedStandardErrorKeepsProblemsOutOfTheReport) {
  if (!CanRunUnprivileged()) GTEST_SKIP() << "no setpriv to run as an unprivileged user";
  MakeDir(temp / "a/locked");
  MakeDir(temp / "b/locked");
  ASSERT_EQ(chmod((temp / "a/locked").c_str(), 0), 0);
  // A directory missing on one side puts the first error file into the report: the file
  // that took descriptor 2 when nothing held it.
  MakeDir(temp / "a/only-here");
  const Launch launch = Tool({"-q", temp / "a", temp / "b"}, true);
  const Outcome reference = RunTool(launch);
  EXPECT_EQ(reference.status, 2);
  EXPECT_EQ(reference.err, "vantrel-compare: " + temp / "a/locked/" + ": Permission denied\n");

  TempDir capture;
  const int out = open((capture / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  EXPECT_EQ(Finish(Start(launch, out, kClosed)), 2);
  close(out);
  EXPECT_EQ(ReadFile(capture / "out"), reference.out);
  EXPECT_EQ(LeftInTmp(), std::vector<std::string>{});
}

TEST_F(OutputAndSignalsTest, ANameCannotBreakOrForgeAMessageLine) {
  const Outcome missing = RunTool(Tool({"-q", temp / "a", temp / "no\nsuch"}));
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "vantrel-compare: $'" + temp / "no\\nsuch': No such file or directory\n");

  if (!CanRunUnprivileged()) GTEST_SKIP() << "no setpriv to run as an unprivileged user";
  const std::string forged = "x\nvantrel-compare: etc: forged";
  MakeDir(temp / "a/" + forged);
  MakeDir(temp / "b/" + forged);
  ASSERT_EQ(chmod((temp / "a/" + forged).c_str(), 0), 0);
  const Outcome run = RunTool(Tool({"-q", temp / "a", temp / "b"}, true));
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "vantrel-compare: $'" +
                         temp / "a/x\\nvantrel-compare: etc: forged/': Permission denied\n");
  // The report keeps the name's own bytes.
  EXPECT_NE(run.out.find("\"   " + temp / ("a/" + forged) + "/   \"    Permission denied\r\n"),
            std::string::npos)
      << run.out;
}

TEST_F(OutputAndSignalsTest, ASignalInTheMiddleOfARunEndsItByThatSignalLeavingNothing) {
  if (!CanRunUnprivileged()) GTEST_SKIP() << "no setpriv to run as an unprivileged user";
  // Each unreadable directory is one line on standard error, about 110 bytes. The pipe is
  // not read until the signal has been sent, so the run is held in its scan, deterministically,
  // with most of its lines still to come.
  constexpr int kLocked = 2000;
  for (int i = 0; i < kLocked; ++i) {
    char name[80];
    std::snprintf(name, sizeof name, "/an-unreadable-directory-with-a-rather-long-name-%04d", i);
    MakeDir(temp / "a" + name);
    chmod((temp / "a" + name).c_str(), 0);
  }
  struct Case {
    int sig;
    int status;
    const char* name;
  };
  for (const Case& c : {Case{SIGTERM, 143, "SIGTERM"}, Case{SIGINT, 130, "SIGINT"},
                        Case{SIGHUP, 129, "SIGHUP"}, Case{SIGALRM, 142, "SIGALRM"},
                        Case{SIGUSR1, 138, "SIGUSR1"}, Case{SIGPIPE, 141, "SIGPIPE"}}) {
    int errPipe[2];
    ASSERT_EQ(pipe2(errPipe, O_CLOEXEC), 0);
    TempDir capture;
    const int out = open((capture / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const pid_t pid = Start(Tool({"-q", temp / "a", temp / "b"}, true), out, errPipe[1]);
    close(out);
    close(errPipe[1]);
    // The pipe is full: the run is waiting to write.
    EXPECT_TRUE(WaitsIn(pid, "pipe_write")) << "the run did not fill its standard error";
    if (c.sig == SIGPIPE) {
      // The reader of standard error goes away: the write the run is held in breaks.
      close(errPipe[0]);
      EXPECT_EQ(Finish(pid), c.status) << c.name;
      EXPECT_EQ(LeftInTmp(), std::vector<std::string>{}) << c.name;
      EXPECT_EQ(ReadFile(capture / "out"), "") << c.name;
      continue;
    }
    kill(pid, c.sig);
    const std::string err = ReadAll(errPipe[0]);
    close(errPipe[0]);
    EXPECT_EQ(Finish(pid), c.status) << c.name;
    EXPECT_EQ(LeftInTmp(), std::vector<std::string>{}) << c.name;
    EXPECT_EQ(ReadFile(capture / "out"), "") << c.name;
    // The run itself stopped at the request, long before the end of its scan.
    EXPECT_LT(CountLines(err, "vantrel-compare: " + temp / "a/"), kLocked * 3 / 4u) << c.name;
    const std::string last =
        "vantrel-compare: interrupted by " + std::string(c.name) + "; no report written\n";
    ASSERT_GE(err.size(), last.size());
    EXPECT_EQ(err.substr(err.size() - last.size()), last) << c.name;
  }
}

TEST_F(OutputAndSignalsTest, AWriteThatNeverReturnsStillEndsOnASignal) {
#if defined(VANTREL_UNDER_THREAD_SANITIZER)
  GTEST_SKIP() << "ThreadSanitizer runs a signal's handler only once the call that the signal "
                  "came in has returned, and this open() never returns";
#endif
  // A FIFO nobody opens for reading holds the program in open() with the run long over.
  const std::string fifo = temp / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  MakeDir(temp / "a/only-here");
  TempDir capture;
  const int out = open((capture / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  const pid_t pid = Start(Tool({"-q", "-o", fifo, temp / "a", temp / "b"}), out, out);
  close(out);
  ASSERT_TRUE(WaitsIn(pid, "wait_for_partner")) << "the program never came to wait in open()";
  EXPECT_NE(LeftInTmp(), std::vector<std::string>{}) << "no work directory while it waits";
  kill(pid, SIGTERM);
  EXPECT_EQ(Finish(pid), 143);
  EXPECT_EQ(LeftInTmp(), std::vector<std::string>{});
  struct stat st;
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
}  // namespace vantrel::test
