#pragma once

#include <sys/types.h>

#include <string>

#include "OutputFile.h"

namespace vantrel {
struct Session;
}

namespace vantrel::cli {

// SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGALRM, SIGUSR1 and SIGUSR2 while vantrel-compare runs. The
// handler only notes the first signal and wakes a watcher thread; the run sees the note at its next
// yield as a stop request, removes its files and ends by the signal (EndBySignal). Should the
// process not have ended within a grace period (a long step that does not yield, a write blocked on
// a pipe nobody reads), the watcher removes the work directory's files, the directory itself and a
// report's new file not yet in place, and ends the process by the signal; it first waits for a
// report being written over in place to be whole.
namespace Interrupts {

// Installs the handlers and starts the watcher. Called once, before the work directory
// exists, so that no signal can come between its making and its guarding. Returns 0, or the
// errno of a watcher that could not be started: a signal then still ends the run at its next
// step, with no grace period kept.
int Catch();

// Guards a session's work directory from the moment it exists until Remove() or the guard's
// end, which remove it (RemoveWorkDir) and end the guarding in one step that the watcher
// cannot come between: the watcher never touches the directory after that, nor its name,
// which may be another run's by then.
class GuardedWorkDir {
 public:
  explicit GuardedWorkDir(Session& S);
  ~GuardedWorkDir();
  GuardedWorkDir(const GuardedWorkDir&) = delete;
  GuardedWorkDir& operator=(const GuardedWorkDir&) = delete;

  // Returns an empty string or the reason of a failure, as RemoveWorkDir does.
  std::string Remove();

 private:
  Session& S_;
  bool removed_ = false;
};

// What writing the report to a file tells the watcher: the stop check is the caught signal.
OutputWatch WatchOutput();

// The process id of a child that must not outlive the process (the ssh client of a remote
// tree), killed by the watcher before it ends the process; -1 for none.
void WatchChild(pid_t pid);

// The first signal caught, or 0.
int Caught();

// Ends the process by sig with its default action, so that the parent sees the signal
// (a shell's status 128 + its number).
[[noreturn]] void EndBySignal(int sig);

}  // namespace Interrupts
}  // namespace vantrel::cli
