#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <new>
#include <utility>

namespace vantrel {

// A thread of the engine's own. It has a small stack, since a process may be given little
// address space (ulimit -v) and the system's default stack reserves 8 MiB for each thread.
// And it is started without an exception, since a process may be allowed few threads
// (ulimit -u, the limit of a container or a service): when none can be had, whoever asked
// does the work itself or with the threads it has.
class WorkerThread {
 public:
  WorkerThread() = default;
  // Waits for the thread to end.
  ~WorkerThread() { Join(); }
  WorkerThread(WorkerThread&& other) noexcept;
  WorkerThread& operator=(WorkerThread&& other) = delete;
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Runs work on a new thread. False when no thread could be had; then nothing runs.
  template <typename Work>
  bool Start(Work&& work) {
    try {
      return StartFunction(std::function<void()>(std::forward<Work>(work)));
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  // Waits for the thread to end; returns at once when none was started.
  void Join();
  bool Started() const { return started_; }

 private:
  bool StartFunction(std::function<void()> work);

  pthread_t thread_{};
  bool started_ = false;
};

// The stack of each: room for the deepest of their work (a listing and the examining of its
// entries, a sort that keeps its pending ranges on the heap) and the per-thread buffer of a
// listing, with a wide margin.
inline constexpr size_t kWorkerStack = size_t{512} * 1024;

}  // namespace vantrel
