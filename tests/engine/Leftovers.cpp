#include "Leftovers.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

namespace vantrel::test {
namespace {

// The watcher. awk keeps the list from the lines the test program sends ("group PID",
// "ended PID", "dir PATH", "gone PATH"); its input ends when the test program has ended, which
// held the only other end, and it then prints what is still listed for the shell to kill and
// remove.
constexpr const char* kWatcherScript = R"sh(
awk "$1" | while IFS= read -r line; do
  case $line in
    "group "*) kill -9 "-${line#group }" 2>/dev/null ;;
    "dir "*) chmod -R u+rwx -- "${line#dir }" 2>/dev/null; rm -rf -- "${line#dir }" ;;
  esac
done
)sh";
constexpr const char* kWatcherList = R"awk(
$1 == "group" && $2 ~ /^[0-9]+$/ { groups[$2] = 1; next }
$1 == "ended" { delete groups[$2]; next }
substr($0, 1, 4) == "dir " { dirs[substr($0, 5)] = 1; next }
substr($0, 1, 5) == "gone " { delete dirs[substr($0, 6)]; next }
END {
  for (g in groups) print "group " g
  for (d in dirs) print "dir " d
}
)awk";

struct Registry {
  std::mutex lock;
  // The process that started the watcher: only it may tell the watcher anything. A child
  // forked from it runs without a watcher of its own.
  std::atomic<pid_t> owner{0};
  int watcher = -1;  // this end of the socket to the watcher
  bool listening = false;
  std::set<pid_t> children;  // started by ForkChild, not yet reaped
};

// Never destroyed: temporary directories with static lifetime are forgotten at the very end.
Registry& Shared() {
  static auto* registry = new Registry;
  return *registry;
}

bool Mine(const Registry& r) {
  const pid_t owner = r.owner.load();
  return owner == 0 || owner == getpid();
}

// Under r.lock.
void Tell(Registry& r, const std::string& line) {
  if (r.watcher < 0) return;
  const std::string text = line + "\n";
  for (size_t at = 0; at < text.size();) {
    const ssize_t sent = send(r.watcher, text.data() + at, text.size() - at, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) {
      close(r.watcher);
      r.watcher = -1;
      return;
    }
    at += static_cast<size_t>(sent);
  }
}

// Under r.lock. The watcher is no descendant of the test program (ctest ends a test that runs
// out of time by killing its whole tree of processes), sits in a process group of its own and
// ignores the signals of a terminal and of a plain kill, so that what ends the test program
// leaves it to clean up.
void StartWatcher(Registry& r) {
  if (r.owner.load() == getpid()) return;
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
  const pid_t pid = fork();
  if (pid == 0 && fork() != 0) _exit(0);  // leaves the watcher an orphan
  if (pid == 0) {
    dup2(ends[1], STDIN_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    for (int fd = 0; fd <= 2; ++fd)
      fcntl(fd, F_SETFD, 0);
    close_range(3, ~0U, 0);
    setpgid(0, 0);
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE})
      signal(sig, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execl("/bin/sh", "sh", "-c", kWatcherScript, "sh", kWatcherList, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ends[1]);
  if (pid < 0) {
    close(ends[0]);
    return;
  }
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  r.watcher = ends[0];
  r.owner = getpid();
}

// Kills and reaps every child of ForkChild still unreaped.
void EndChildren() {
  Registry& r = Shared();
  std::lock_guard<std::mutex> hold(r.lock);
  for (pid_t pid : r.children) {
    siginfo_t info{};
    // Only a child not yet reaped still holds its number, and with it its group's.
    if (waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
      if (info.si_pid == 0) {
        std::fprintf(stderr, "child process %d still running at the end of the test: killed\n",
                     static_cast<int>(pid));
      }
      kill(-pid, SIGKILL);
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    Tell(r, "ended " + std::to_string(pid));
  }
  r.children.clear();
}

class EndsChildrenOfEachTest : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo&) override { EndChildren(); }
};

// Whether the child has ended, waiting for it until the deadline.
bool AwaitEnd(pid_t pid, std::chrono::milliseconds deadline) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + deadline;
  const int handle = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  bool ended = false;
  for (;;) {
    siginfo_t info{};
    if (waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid) {
      ended = true;
      break;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) break;
    if (handle >= 0) {
      pollfd ready{handle, POLLIN, 0};
      poll(&ready, 1, static_cast<int>(left.count()));
    } else {
      std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(5)));
    }
  }
  if (handle >= 0) close(handle);
  return ended;
}

}  // namespace

pid_t ForkChild(const std::function<void()>& inChild) {
  Registry& r = Shared();
  const bool mine = Mine(r);
  std::unique_lock<std::mutex> hold(r.lock, std::defer_lock);
  if (mine) {
    hold.lock();
    StartWatcher(r);
    if (!r.listening) {
      testing::UnitTest::GetInstance()->listeners().Append(new EndsChildrenOfEachTest);
      r.listening = true;
    }
  }
  const pid_t pid = fork();
  if (pid == 0) {
    if (r.watcher >= 0) close(r.watcher);
    setpgid(0, 0);
    inChild();
    _exit(127);
  }
  if (pid < 0) return -1;
  // Here too, so that the group exists whichever of the two runs first.
  setpgid(pid, pid);
  if (mine) {
    r.children.insert(pid);
    Tell(r, "group " + std::to_string(pid));
  }
  return pid;
}

int WaitForChild(pid_t pid, std::chrono::milliseconds deadline) {
  if (!AwaitEnd(pid, deadline)) {
    ADD_FAILURE() << "child process " << pid << " still running after " << deadline.count()
                  << " ms: killed";
  }
  kill(-pid, SIGKILL);
  int status = -1;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      ADD_FAILURE() << "process " << pid << " is no child to wait for";
      break;
    }
  }
  Registry& r = Shared();
  if (Mine(r)) {
    std::lock_guard<std::mutex> hold(r.lock);
    if (r.children.erase(pid) != 0) Tell(r, "ended " + std::to_string(pid));
  }
  return status;
}

std::string ReadFromChild(int readEnd, std::chrono::milliseconds deadline) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + deadline;
  std::string said;
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) {
      ADD_FAILURE() << "a child process still writing after " << deadline.count() << " ms";
      break;
    }
    pollfd ready{readEnd, POLLIN, 0};
    const int count = poll(&ready, 1, static_cast<int>(left.count()));
    if (count < 0 && errno != EINTR) break;
    if (count <= 0) continue;
    const ssize_t got = read(readEnd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    said.append(buffer, static_cast<size_t>(got));
  }
  return said;
}

void WatchDirectory(const std::string& path) {
  Registry& r = Shared();
  if (!Mine(r) || path.find('\n') != std::string::npos) return;
  std::lock_guard<std::mutex> hold(r.lock);
  StartWatcher(r);
  Tell(r, "dir " + path);
}

void ForgetDirectory(const std::string& path) {
  Registry& r = Shared();
  if (!Mine(r) || path.find('\n') != std::string::npos) return;
  std::lock_guard<std::mutex> hold(r.lock);
  Tell(r, "gone " + path);
}

}  // namespace vantrel::test
