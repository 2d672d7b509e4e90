#include "WorkerThread.h"

#include <memory>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace vantrel {
namespace {

// The C library gives each thread that allocates an arena of its own, up to eight per core,
// and each arena beside the main one reserves 64 MiB of address space: with 16 readers and
// the helpers of a large directory, over a gigabyte. The threads allocate little (names
// too long to be held in place, a table's growth) and mostly from their per-thread caches,
// so the main arena and one more are shared among them all (bench/README.md has the
// figures).
constexpr int kArenas = 2;

void* RunWork(void* work) {
  std::unique_ptr<std::function<void()>> own(static_cast<std::function<void()>*>(work));
  (*own)();
  return nullptr;
}

void LimitThreadArenas() {
#ifdef __GLIBC__
  mallopt(M_ARENA_MAX, kArenas);
#endif
}

}  // namespace

WorkerThread::WorkerThread(WorkerThread&& other) noexcept
    : thread_(other.thread_), started_(std::exchange(other.started_, false)) {}

bool WorkerThread::StartFunction(std::function<void()> work) {
  static const bool arenasLimited = (LimitThreadArenas(), true);
  (void)arenasLimited;
  if (started_) return false;
  std::function<void()>* held = new (std::nothrow) std::function<void()>(std::move(work));
  if (!held) return false;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    delete held;
    return false;
  }
  pthread_attr_setstacksize(&attributes, kWorkerStack);
  started_ = pthread_create(&thread_, &attributes, RunWork, held) == 0;
  pthread_attr_destroy(&attributes);
  if (!started_) delete held;
  return started_;
}

void WorkerThread::Join() {
  if (!started_) return;
  pthread_join(thread_, nullptr);
  started_ = false;
}

}  // namespace vantrel
