#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

namespace vantrel::test {

// Nothing a test starts or makes outlives it: not a child process, not a temporary directory.
//
// A child started here runs in a process group of its own and has a deadline; once the deadline
// has passed, or when the test that started it ends with it still running (a failed assertion
// between starting and waiting), its whole group is killed and it is reaped. A test program
// that is killed itself (ctest's time limit sends SIGKILL) cannot do that, so the first child or
// directory starts a watcher process beside the test program, told of every child group and
// directory as they come and go; when the test program ends, however it ends, the watcher kills
// the groups and removes the directories still listed.

// How long a child may run before its test fails and it is killed: far beyond what any of
// them needs, well inside ctest's time limit for the whole test.
inline constexpr std::chrono::seconds kChildDeadline{60};

// Forks a child in a process group of its own that runs inChild, which must end in exec or
// _exit. In the child only what is safe after fork() in a threaded process may be called:
// everything it needs is made before. Returns the child's process id, or -1.
pid_t ForkChild(const std::function<void()>& inChild);

// Waits until the child ends or the deadline passes, whichever comes first; past the deadline
// the test fails and the child is killed. Either way, whatever is left in its process group is
// killed too, and the child is reaped. Returns its wait status, as waitpid gives it.
int WaitForChild(pid_t pid, std::chrono::milliseconds deadline = kChildDeadline);

// What a child wrote to readEnd, a pipe of which the test holds no write end, read until the
// child closes it or the deadline passes.
std::string ReadFromChild(int readEnd, std::chrono::milliseconds deadline = kChildDeadline);

// A temporary directory that the watcher removes, with everything in it, should the test
// program end while it is still there; ForgetDirectory once it has been removed.
void WatchDirectory(const std::string& path);
void ForgetDirectory(const std::string& path);

}  // namespace vantrel::test
