#include "RemoteTree.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "FileSystem.h"
#include "Quoting.h"

extern char** environ;

namespace vantrel {
namespace {

// How long a client whose stream has ended may take to end itself before it is killed.
constexpr auto kEndingGrace = std::chrono::seconds(10);
// Beyond this much of the stream waiting for the comparison, the far side is let wait.
constexpr size_t kMaxWaiting = size_t{256} << 20;

bool IsPort(const std::string& text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const int port = std::atoi(text.c_str());
  return port >= 1 && port <= 65535;
}

// A path on the far side as its shell would start from: the home directory.
std::string RemotePath(std::string path) {
  if (path == "~" || path.empty()) return ".";
  if (path.rfind("~/", 0) == 0) path.erase(0, 2);
  return path.empty() ? "." : path;
}

bool CheckDestination(RemoteOperand& remote, const std::string& operand, std::string& error) {
  const size_t at = remote.Destination.rfind('@');
  remote.Host = at == std::string::npos ? remote.Destination : remote.Destination.substr(at + 1);
  if (remote.Host.empty()) {
    error = QuoteName(operand) + ": no host is named before the path";
    return false;
  }
  if (remote.Host[0] == '-' || remote.Destination[0] == '-') {
    error = QuoteName(operand) + ": a host beginning with '-' is refused";
    return false;
  }
  return true;
}

std::optional<RemoteOperand> ParseUrl(const std::string& operand, std::string& error) {
  std::string rest = operand.substr(6);
  const size_t slash = rest.find('/');
  RemoteOperand remote;
  std::string authority = rest.substr(0, slash);
  remote.Path = slash == std::string::npos ? "." : RemotePath(rest.substr(slash));
  const size_t at = authority.rfind('@');
  const size_t colon = authority.find(':', at == std::string::npos ? 0 : at + 1);
  if (colon != std::string::npos) {
    remote.Port = authority.substr(colon + 1);
    authority.erase(colon);
    if (!IsPort(remote.Port)) {
      error = QuoteName(operand) + ": the port must be a number from 1 to 65535";
      return std::nullopt;
    }
  }
  remote.Destination = authority;
  if (!CheckDestination(remote, operand, error)) return std::nullopt;
  return remote;
}

}  // namespace

std::optional<RemoteOperand> ParseRemoteOperand(const std::string& operand, std::string& error) {
  error.clear();
  if (operand.rfind("ssh://", 0) == 0) return ParseUrl(operand, error);
  const size_t colon = operand.find(':');
  const size_t slash = operand.find('/');
  if (colon == std::string::npos || colon == 0 || (slash != std::string::npos && slash < colon)) {
    return std::nullopt;
  }
  RemoteOperand remote;
  remote.Destination = operand.substr(0, colon);
  remote.Path = RemotePath(operand.substr(colon + 1));
  if (!CheckDestination(remote, operand, error)) return std::nullopt;
  return remote;
}

std::string ShellQuoted(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

std::vector<std::string> SshArguments(const RemoteOperand& remote, const std::string& program,
                                      const std::vector<std::string>& listingOptions) {
  // The far side's shell reads the command line; every word is quoted for it.
  std::string command = ShellQuoted(program) + " --save-listing -";
  for (const std::string& option : listingOptions) {
    command += ' ';
    command += ShellQuoted(option);
  }
  command += " -- ";
  command += ShellQuoted(remote.Path);
  // -T: a terminal on the far side would change the bytes of the listing.
  std::vector<std::string> arguments = {"-T"};
  if (!remote.Port.empty()) arguments.insert(arguments.end(), {"-p", remote.Port});
  arguments.insert(arguments.end(), {"--", remote.Destination, command});
  return arguments;
}

// The thread between the client and the reader: the client's output is taken as it comes and
// kept until the reader takes it; its standard error is said line by line.
struct RemoteTree::Relay {
  int out = -1;     // the client's standard output
  int err = -1;     // the client's standard error
  int toRead = -1;  // our end of the socket the reader reads
  int wake[2] = {-1, -1};
  std::function<void(const std::string&)> said;
  std::thread thread;
  // Set when the thread has said the client's last words; Drain waits for it.
  std::mutex endLock;
  std::condition_variable endSignal;
  bool ended = false;

  void Say(const std::string& line) {
    std::string text = line;
    if (!text.empty() && text.back() == '\r') text.pop_back();  // ssh ends its own lines with CR LF
    // The far side's own program names itself; the host says where it spoke.
    if (text.rfind("vantrel-compare: ", 0) == 0) text.erase(0, 17);
    if (said) said(text);
  }

  // What came from the client and is not yet taken by the reader, and how much of the first
  // piece was sent; a line of its standard error not yet ended.
  std::deque<std::string> waiting;
  size_t waitingBytes = 0;
  size_t sent = 0;
  std::string errLine;
  char buffer[65536];

  // The client's output as it comes, kept until the reader takes it.
  void ReadOut() {
    const ssize_t got = read(out, buffer, sizeof buffer);
    if (got > 0) {
      waiting.emplace_back(buffer, static_cast<size_t>(got));
      waitingBytes += static_cast<size_t>(got);
    } else if (got == 0 || errno != EINTR) {
      close(out);
      out = -1;
    }
  }

  // The client's standard error, said line by line; a last line without its end when it ends.
  void ReadErr() {
    const ssize_t got = read(err, buffer, sizeof buffer);
    if (got > 0) {
      errLine.append(buffer, static_cast<size_t>(got));
      for (size_t end; (end = errLine.find('\n')) != std::string::npos;) {
        Say(errLine.substr(0, end));
        errLine.erase(0, end + 1);
      }
    } else if (got == 0 || errno != EINTR) {
      if (!errLine.empty()) Say(errLine);
      errLine.clear();
      close(err);
      err = -1;
    }
  }

  // As much of what is waiting as the reader's socket takes now.
  void SendWaiting() {
    const std::string& front = waiting.front();
    const ssize_t put =
        send(toRead, front.data() + sent, front.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (put > 0) {
      sent += static_cast<size_t>(put);
      if (sent == front.size()) {
        waitingBytes -= front.size();
        waiting.pop_front();
        sent = 0;
      }
    } else if (put < 0 && errno != EAGAIN && errno != EINTR) {
      // The reader has gone: what is still coming has nobody to go to.
      close(toRead);
      toRead = -1;
      waiting.clear();
      waitingBytes = 0;
    }
  }

  void Run() {
    for (;;) {
      pollfd fds[4];
      int n = 0;
      const bool roomLeft = waitingBytes < kMaxWaiting;
      fds[n++] = {wake[0], POLLIN, 0};
      const int outAt = out >= 0 && roomLeft ? n++ : -1;
      if (outAt >= 0) fds[outAt] = {out, POLLIN, 0};
      const int errAt = err >= 0 ? n++ : -1;
      if (errAt >= 0) fds[errAt] = {err, POLLIN, 0};
      const int sendAt = toRead >= 0 && !waiting.empty() ? n++ : -1;
      if (sendAt >= 0) fds[sendAt] = {toRead, POLLOUT, 0};
      if (out < 0 && waiting.empty() && toRead >= 0) {
        shutdown(toRead, SHUT_WR);  // the end of the stream, for the reader
        close(toRead);
        toRead = -1;
      }
      if (out < 0 && err < 0 && toRead < 0) break;
      if (poll(fds, n, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[0].revents != 0) break;
      if (outAt >= 0 && fds[outAt].revents != 0) ReadOut();
      if (errAt >= 0 && fds[errAt].revents != 0) ReadErr();
      if (sendAt >= 0 && fds[sendAt].revents != 0) SendWaiting();
    }
    if (!errLine.empty()) Say(errLine);
    for (int* fd : {&out, &err, &toRead}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
    {
      std::lock_guard lock(endLock);
      ended = true;
    }
    endSignal.notify_all();
  }

  void Stop() {
    if (!thread.joinable()) return;
    const char byte = 0;
    while (write(wake[1], &byte, 1) < 0 && errno == EINTR) {
    }
    thread.join();
  }

  // After the client ended: what it still wrote is said before the thread ends. A process
  // the client left behind (a connection it shares with later clients) may hold its standard
  // error open for good, so the wait is short.
  void Drain() {
    {
      std::unique_lock lock(endLock);
      endSignal.wait_for(lock, std::chrono::seconds(2), [this] { return ended; });
    }
    Stop();
  }

  ~Relay() {
    Stop();
    for (int fd : {out, err, toRead, wake[0], wake[1]}) {
      if (fd >= 0) close(fd);
    }
  }
};

namespace {

// The environment of a client with no terminal: SSH_ASKPASS, where set, preferred.
std::vector<std::string> NoTerminalEnvironment() {
  std::vector<std::string> environment;
  bool required = false;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    environment.emplace_back(*variable);
    if (environment.back().rfind("SSH_ASKPASS_REQUIRE=", 0) == 0) required = true;
  }
  const char* askpass = std::getenv("SSH_ASKPASS");
  if (askpass && *askpass && !required) environment.emplace_back("SSH_ASKPASS_REQUIRE=prefer");
  return environment;
}

// A child whose end is ignored (SIGCHLD ignored, or SA_NOCLDWAIT, as some launchers leave a
// process) is reaped by the system, and how it ended is lost; the client's end decides
// whether the run is complete, so children are made to wait for us.
void KeepChildrensEnds() {
  struct sigaction action {};
  if (sigaction(SIGCHLD, nullptr, &action) != 0) return;
  const bool ignored = (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
  if (!ignored && (action.sa_flags & SA_NOCLDWAIT) == 0) return;
  if (ignored) action.sa_handler = SIG_DFL;
  action.sa_flags &= ~SA_NOCLDWAIT;
  sigaction(SIGCHLD, &action, nullptr);
}

// Starts program with arguments, its standard input /dev/null, its output on outFd and its
// standard error on errFd, with no signal blocked and the ending signals at their defaults.
// With noTerminal, in a session of its own, with NoTerminalEnvironment(). Returns
// posix_spawnp's result: 0 when started, and pid is set.
int SpawnClient(const std::string& program, const std::vector<std::string>& arguments, int outFd,
                int errFd, bool noTerminal, pid_t& pid) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, ending;
  sigemptyset(&none);
  sigemptyset(&ending);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2}) {
    sigaddset(&ending, sig);
  }
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &ending);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                            (noTerminal ? POSIX_SPAWN_SETSID : 0));
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> environment;
  std::vector<char*> envp;
  if (noTerminal) {
    environment = NoTerminalEnvironment();
    for (std::string& variable : environment)
      envp.push_back(variable.data());
    envp.push_back(nullptr);
  }
  const int spawned = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(),
                                   noTerminal ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return spawned;
}

}  // namespace

std::unique_ptr<RemoteTree> RemoteTree::Start(const RemoteOperand& remote,
                                              const std::vector<std::string>& arguments,
                                              RemoteHooks hooks, std::string& failure) {
  const char* chosen = std::getenv("VANTREL_SSH");
  const std::string program = chosen && *chosen ? chosen : "ssh";
  int outPipe[2], errPipe[2], sockets[2];
  std::unique_ptr<RemoteTree> tree(new RemoteTree);
  tree->remote_ = remote;
  tree->program_ = program;
  tree->relay_ = std::make_unique<Relay>();
  Relay& relay = *tree->relay_;
  relay.said = hooks.Said;
  tree->hooks_ = std::move(hooks);
  if (pipe2(outPipe, O_CLOEXEC) != 0) {
    failure = "cannot make a pipe: " + ErrorText(errno);
    return nullptr;
  }
  relay.out = outPipe[0];
  if (pipe2(errPipe, O_CLOEXEC) != 0) {
    failure = "cannot make a pipe: " + ErrorText(errno);
    close(outPipe[1]);
    return nullptr;
  }
  relay.err = errPipe[0];
  if (pipe2(relay.wake, O_CLOEXEC) != 0 ||
      socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
    failure = "cannot make a pipe: " + ErrorText(errno);
    close(outPipe[1]);
    close(errPipe[1]);
    return nullptr;
  }
  tree->listingFd_ = sockets[0];
  relay.toRead = sockets[1];

  KeepChildrensEnds();
  pid_t pid;
  const int spawned =
      SpawnClient(program, arguments, outPipe[1], errPipe[1], tree->hooks_.NoTerminal, pid);
  close(outPipe[1]);
  close(errPipe[1]);
  if (spawned != 0) {
    failure =
        "cannot run " + QuoteName(program) + " to reach " + remote.Host + ": " + ErrorText(spawned);
    return nullptr;
  }
  tree->pid_ = pid;
  if (tree->hooks_.Running) tree->hooks_.Running(pid);
  try {
    relay.thread = std::thread(&Relay::Run, &relay);
  } catch (const std::system_error& error) {
    failure = "cannot start a thread: " + ErrorText(error.code().value());
    tree->Finish(true);
    return nullptr;
  }
  return tree;
}

namespace {

// Waits up to within for the process that ending is a descriptor of to end, or 10 ms where
// there is no descriptor (-1).
void WaitForEnd(int ending, std::chrono::steady_clock::duration within) {
  if (ending < 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return;
  }
  pollfd end{ending, POLLIN, 0};
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(within).count() + 1;
  poll(&end, 1, static_cast<int>(std::clamp<int64_t>(ms, 1, 60000)));
}

}  // namespace

std::string RemoteTree::Reap(bool early) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + kEndingGrace;
  int status = 0;
  bool killed = false;
  if (early) {
    kill(pid_, SIGTERM);
    killed = true;
  }
  // The client is seen to have ended before it is reaped, so that the watcher, which kills
  // it on a signal, never holds a process id that may already be another process's. Its
  // end is waited for on a descriptor of the process where the system gives one, so that
  // the run goes on the moment it ends.
  const int ending = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  for (;;) {
    siginfo_t info{};
    const int seen =
        waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT | (killed ? 0 : WNOHANG));
    if (seen == 0 && info.si_pid == pid_) break;
    if (seen < 0 && errno != EINTR) {
      const int error = errno;
      if (ending >= 0) close(ending);
      return "ssh could not be waited for: " + ErrorText(error);
    }
    if (seen == 0 && Clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      killed = true;
    } else if (seen == 0) {
      WaitForEnd(ending, deadline - Clock::now());
    }
  }
  if (ending >= 0) close(ending);
  if (hooks_.Running) hooks_.Running(-1);
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  const std::string host = remote_.Host;
  if (WIFSIGNALED(status)) {
    if (early) return {};
    return host + ": " + program_ + " was ended by SIG" + sigabbrev_np(WTERMSIG(status));
  }
  const int code = WEXITSTATUS(status);
  if (code == 0) return {};
  if (code == 127) {
    return host + ": the program that lists the tree was not found there (status 127; " +
           "--remote-command names it)";
  }
  if (code == 255)
    return host + ": the connection failed or was lost (" + program_ + ": status 255)";
  return host + ": the listing ended with status " + std::to_string(code);
}

std::string RemoteTree::Finish(bool early) {
  if (finished_) return outcome_;
  finished_ = true;
  if (listingFd_ >= 0 && early) {
    close(listingFd_);
    listingFd_ = -1;
  }
  if (pid_ > 0) outcome_ = Reap(early);
  // The client has ended: its last words are said before the run's own.
  if (early)
    relay_->Stop();
  else
    relay_->Drain();
  if (listingFd_ >= 0) close(listingFd_);
  listingFd_ = -1;
  return outcome_;
}

RemoteTree::~RemoteTree() {
  Finish(true);
}

}  // namespace vantrel
