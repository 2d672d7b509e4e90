#include "Interrupts.h"

#include <semaphore.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <system_error>
#include <thread>

#include "EndingSignals.h"
#include "Session.h"

namespace vantrel::cli::Interrupts {
namespace {

// Long enough for a stopped run to finish on its own; short enough for a user at Ctrl-C.
constexpr auto kGrace = std::chrono::seconds(2);

// Set by the handler on whichever thread the signal lands and read by the others: only a
// lock-free atomic is both safe in a handler and ordered between threads.
std::atomic<int> caught{0};
static_assert(std::atomic<int>::is_always_lock_free);
sem_t wakeUp;

// What the watcher removes or waits for, under one lock.
std::mutex guardLock;
std::condition_variable inPlaceEnded;
const WorkDirectory* guarded = nullptr;
std::string temporaryOutput;
bool writingInPlace = false;
std::atomic<pid_t> watchedChild{-1};

void OnSignal(int sig) {
  // The interrupted code may be about to read errno.
  const int interruptedErrno = errno;
  int none = 0;
  // Two signals at once on two threads: only the first is noted and wakes the watcher.
  if (caught.compare_exchange_strong(none, sig)) {
    sem_post(&wakeUp);  // async-signal-safe, unlike anything a condition variable offers
  }
  errno = interruptedErrno;
}

void Watch() {
  while (sem_wait(&wakeUp) != 0) {
  }
  std::this_thread::sleep_for(kGrace);
  std::unique_lock lock(guardLock);
  inPlaceEnded.wait(lock, [] { return !writingInPlace; });
  if (!temporaryOutput.empty()) unlink(temporaryOutput.c_str());
  if (guarded) guarded->RemoveEntries();
  if (const pid_t child = watchedChild.load(); child > 0) kill(child, SIGTERM);
  EndBySignal(caught.load());
}

}  // namespace

int Catch() {
  sem_init(&wakeUp, 0, 0);
  // The watcher blocks every signal, so that the handlers run on the other threads.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  int error = 0;
  try {
    std::thread(Watch).detach();
  } catch (const std::system_error& failure) {
    error = failure.code().value();
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);

  CatchEndingSignals(OnSignal);
  return error;
}

GuardedWorkDir::GuardedWorkDir(Session& S) : S_(S) {
  std::lock_guard lock(guardLock);
  guarded = &S.Work;
}

GuardedWorkDir::~GuardedWorkDir() {
  if (!removed_) Remove();
}

std::string GuardedWorkDir::Remove() {
  std::lock_guard lock(guardLock);
  removed_ = true;
  guarded = nullptr;
  return RemoveWorkDir(S_);
}

OutputWatch WatchOutput() {
  OutputWatch watch([] { return Caught() != 0; });
  watch.TemporaryFile = [](const std::string& path) {
    std::lock_guard lock(guardLock);
    temporaryOutput = path;
  };
  watch.InPlace = [](bool writing) {
    std::lock_guard lock(guardLock);
    writingInPlace = writing;
    if (!writing) inPlaceEnded.notify_all();
  };
  return watch;
}

void WatchChild(pid_t pid) {
  watchedChild = pid;
}

int Caught() {
  return caught.load();
}

void EndBySignal(int sig) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
  _exit(128 + sig);  // not reached: the default action of each of these signals ends the process
}

}  // namespace vantrel::cli::Interrupts
