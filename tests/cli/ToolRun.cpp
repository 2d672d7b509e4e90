/*
 * Launches a program as a child process and gives back how it ended and what it wrote. Start()
 * turns a Launch into argument and environment arrays, forks and redirects the streams; Finish()
 * waits and turns the raw wait status into a shell's. RunTool() joins the two around a pair of
 * capture files, and ToolTest::Tool() fills in the Launch for the fixture's tests. A test that
 * must act while the program runs can call Start() and Finish() itself, with WaitsIn() between
 * them.
 */
#include "ToolRun.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "Leftovers.h"
#include "TestSupport.h"

namespace vantrel::test {
namespace {

constexpr const char* kSetpriv = "/usr/bin/setpriv";

// dup2() leaves the copy without close-on-exec, so a capture file opened with O_CLOEXEC reaches
// the program as descriptor 1 or 2 while the original number closes at execve().
void Redirect(int from, int to) {
  if (from == kClosed) {
    close(to);
  } else if (from != to) {
    dup2(from, to);
  }
}

}  // namespace

bool CanRunUnprivileged() {
  return geteuid() != 0 || access(kSetpriv, X_OK) == 0;
}

pid_t Start(const Launch& launch, int out, int err) {
  const std::string program = launch.program.empty() ? VANTREL_COMPARE : launch.program;
  std::vector<std::string> command;
  if (launch.unprivileged && geteuid() == 0) {
    command = {kSetpriv, "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  command.push_back(program);
  command.insert(command.end(), launch.args.begin(), launch.args.end());
  std::vector<char*> argv;
  // argv points into the strings of command, which must not grow or go away before the child has
  // called execve().
  for (std::string& arg : command)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  // Everything is made before fork(): a test may have threads, and the child only calls
  // what is safe after fork() in a threaded process.
  std::vector<std::string> changes = launch.environment;
  if (!launch.tmpdir.empty()) changes.push_back("TMPDIR=" + launch.tmpdir);
  // Whether a change names this entry's variable. The "=" is part of the match: the change
  // TMPDIR=/x has the name TMPDIR and hits TMPDIR=/tmp, but not TMPDIR2=/tmp. Without a "=",
  // substr() takes the whole change as the name.
  auto changed = [&](const std::string& entry) {
    return std::any_of(changes.begin(), changes.end(), [&](const std::string& change) {
      const std::string name = change.substr(0, change.find('='));
      return entry.compare(0, name.size() + 1, name + "=") == 0;
    });
  };
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!changed(*entry)) environment.push_back(*entry);
  }
  // A bare name has done its work by keeping the inherited entry out, so it is not added here.
  for (const std::string& change : changes) {
    if (change.find('=') != std::string::npos) environment.push_back(change);
  }
  std::vector<char*> envp;
  for (std::string& entry : environment)
    envp.push_back(entry.data());
  envp.push_back(nullptr);

  return ForkChild([&] {
    if (chdir(launch.cwd.c_str()) != 0) _exit(127);
    // Whatever the test runner ignores or blocks, the program starts as from a shell.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGALRM, SIGUSR1})
      signal(sig, SIG_DFL);
    // The signal mask survives execve(), so a signal blocked in the test runner would stay blocked
    // in the program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    Redirect(out, STDOUT_FILENO);
    Redirect(err, STDERR_FILENO);
    execve(argv[0], argv.data(), envp.data());
  });
}

int Finish(pid_t pid) {
  const int raw = WaitForChild(pid);
  // A program killed by SIGKILL (9) gives 137; one that called exit(2) gives 2.
  return WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : WEXITSTATUS(raw);
}

Outcome RunTool(const Launch& launch) {
  TempDir capture;
  // Files, unlike pipes, need no reader, so the program cannot stall on a full pipe while Finish()
  // waits.
  const std::string outPath = capture / "out";
  const std::string errPath = capture / "err";
  const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const pid_t pid = Start(launch, out, err);
  close(out);
  close(err);
  Outcome outcome;
  outcome.status = Finish(pid);
  outcome.out = ReadFile(outPath);
  outcome.err = ReadFile(errPath);
  return outcome;
}

Outcome RunTool(const std::vector<std::string>& args, const std::string& cwd) {
  Launch launch;
  launch.args = args;
  launch.cwd = cwd;
  return RunTool(launch);
}

bool WaitsIn(pid_t pid, const std::string& where) {
  const std::string wchan = "/proc/" + std::to_string(pid) + "/wchan";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (ReadFile(wchan).find(where) == std::string::npos) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[64 * 1024];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) != 0;) {
    if (got > 0) text.append(buffer, static_cast<size_t>(got));
    if (got < 0 && errno != EINTR) break;
  }
  return text;
}

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  // A directory that cannot be opened gives an empty list, the same as an empty one.
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void ToolTest::SetUp() {
  chmod(temp.Path().c_str(), 0755);
  MakeDir(temp / "a");
  MakeDir(temp / "b");
  MakeDir(tmp / "run");
  constexpr uid_t kNobody = 65534;  // whom setpriv runs the program as
  // The program runs as nobody just when the tests are root, and then has to own its TMPDIR to
  // create anything in it.
  if (geteuid() == 0) {
    ASSERT_EQ(chown((tmp / "run").c_str(), kNobody, kNobody), 0);
  }
  chmod(tmp.Path().c_str(), 0755);
}

Launch ToolTest::Tool(std::vector<std::string> args, bool unprivileged) const {
  Launch launch;
  launch.args = std::move(args);
  launch.tmpdir = tmp / "run";
  launch.unprivileged = unprivileged;
  return launch;
}

void ToolTest::MakeChangedPair() const {
  for (const char* side : {"a", "b"}) {
    const std::string root = temp / side;
    MakeDir(root + "/docs");
    MakeDir(root + "/docs/old");
    MakeDir(root + "/empty");
    WriteFile(root + "/docs/report.doc", "twelve bytes");
    WriteFile(root + "/notes.txt", "n");
    WriteFile(root + "/docs/old/x.o", "object");
    ASSERT_EQ(symlink("notes.txt", (root + "/link").c_str()), 0);
  }
  // report.doc goes from 12 to 15 bytes in b, and the loss of notes.txt leaves b/link in place but
  // leading nowhere.
  WriteFile(temp / "b/docs/report.doc", "a longer report");
  unlink((temp / "b/notes.txt").c_str());
  MakeDir(temp / "b/photos");
  rmdir((temp / "b/empty").c_str());
}

}  // namespace vantrel::test
