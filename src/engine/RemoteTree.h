#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// A tree on another machine, named on the command line as [user@]host:PATH (a colon before
// the first slash) or ssh://[user@]host[:port]/PATH.
struct RemoteOperand {
  std::string Destination;  // [user@]host, as ssh takes it
  std::string Host;         // for messages
  std::string Port;         // empty: the user's ssh configuration decides
  std::string Path;         // on that host; relative paths are relative to the home there
};

// The remote tree operand names, or nothing when it names a local path. Error is set (and
// nothing returned) when it is written as a remote tree that cannot be reached safely: a host
// beginning with '-' would be read by ssh as an option.
std::optional<RemoteOperand> ParseRemoteOperand(const std::string& operand, std::string& error);

// Word quoted for a POSIX shell: in single quotes, each ' written as '\''.
std::string ShellQuoted(const std::string& word);

// The arguments of the ssh client (after the program's name) that start program on the far
// side to write the listing of the remote path, with listingOptions (already spelt as
// options) before it.
std::vector<std::string> SshArguments(const RemoteOperand& remote, const std::string& program,
                                      const std::vector<std::string>& listingOptions);

// What the program that starts a remote tree hears of its client. Both may be empty.
struct RemoteHooks {
  // Each line the far side writes on its standard error, without its line end and without
  // the far program's own "vantrel-compare: " in front; called on the relay's thread.
  std::function<void(const std::string& line)> Said;
  // The client's process id once it is started, and -1 once it is seen to have ended and
  // before it is reaped: a process id handed on is never another process's.
  std::function<void(pid_t pid)> Running;
  // Called while the listing waits for the far side; true gives the reading up (the run is
  // stopping), as ListingFileSystem::Open says.
  std::function<bool()> Waiting;
  // The client runs in a session of its own, with no terminal to ask a password on: ssh asks
  // through the program SSH_ASKPASS names (preferred to a terminal unless SSH_ASKPASS_REQUIRE
  // says otherwise) or fails, and never waits on a terminal nobody watches.
  bool NoTerminal = false;
};

// A listing arriving from the ssh client started for a remote tree. A thread reads the
// client's output as fast as it comes, so that the far side scans while the near side does,
// and hands it on through ListingFd(); each line the far side writes on standard error goes
// to the hooks. The client is killed (by its process id) and reaped when the tree is let go
// before the client ended.
class RemoteTree {
 public:
  // Starts ssh (the program VANTREL_SSH names, or "ssh" from PATH) with arguments. Nothing
  // and a message when it cannot be started.
  static std::unique_ptr<RemoteTree> Start(const RemoteOperand& remote,
                                           const std::vector<std::string>& arguments,
                                           RemoteHooks hooks, std::string& failure);
  ~RemoteTree();
  RemoteTree(const RemoteTree&) = delete;
  RemoteTree& operator=(const RemoteTree&) = delete;

  // Where the listing is read from; RemoteTree keeps it open until Finish or its end.
  int ListingFd() const { return listingFd_; }
  pid_t Pid() const { return pid_; }

  // Waits for the client to end (killing it when it has not within a few seconds of the
  // stream's end, or at once when early is set) and says why the tree cannot be trusted: an
  // empty string when the client ended with status 0.
  std::string Finish(bool early);

 private:
  struct Relay;
  RemoteTree() = default;
  std::string Reap(bool early);

  RemoteOperand remote_;
  std::string program_;
  RemoteHooks hooks_;
  pid_t pid_ = -1;
  int listingFd_ = -1;
  std::unique_ptr<Relay> relay_;
  bool finished_ = false;
  std::string outcome_;
};

}  // namespace vantrel
