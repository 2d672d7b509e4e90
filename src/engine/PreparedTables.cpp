/*
 * Builds sorted file tables on one worker thread while a consumer takes them in the same order.
 * Work makes both sides of directories 1 to count_ and queues them, Take removes the oldest pair,
 * and Use moves a side into the session on the caller's thread. mutex_ guards the queue,
 * heldEntries_, failure_ and closing_; changed_ wakes both ends.
 */
#include "PreparedTables.h"

#include "KeptFiles.h"
#include "Session.h"
#include "Sorting.h"

namespace vantrel {
namespace {

// Entries made ahead and not yet taken: enough to keep ahead of the walk, little beside the
// tables themselves. A directory is made whole however large it is.
constexpr size_t kMaxHeldEntries = size_t{64} * 1024;

}  // namespace

PreparedTables::PreparedTables(Session& S, int32_t count)
    : S_(S), count_(count), kept_((static_cast<size_t>(count) + 1) * 2) {
  // Recorded before the thread starts, since making a table takes the kept files away. Directory 3
  // in tree 1 is slot 7; slots 0 and 1 stay unused.
  for (int32_t i = 1; i <= count; ++i) {
    for (int t = 0; t < 2; ++t) {
      kept_[static_cast<size_t>(i) * 2 + static_cast<size_t>(t)] =
          S.Tree[t].Kept.Has(S.MatchedDirs[i].Index[t]);
    }
  }
  worker_.Start([this] { Work(); });
}

PreparedTables::~PreparedTables() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  // closing_ ends the wait in Work; stopping_ cuts short a table being made or sorted, so that
  // Join does not wait for all of it.
  stopping_ = true;
  changed_.notify_all();
  worker_.Join();
}

PreparedTables::Side PreparedTables::Make(int t, int32_t i) {
  Side made;
  if (!Kept(t, i)) return made;
  made.Kept = true;
  made.Excluded = MakeTableOfKeptFiles(
      S_.Tree[t].Kept, S_.MatchedDirs[i].Index[t], made.Table,
      [this] { return !stopping_.load(std::memory_order_relaxed); },
      [&made](const std::string& name, int error) { made.Failed.emplace_back(name, error); });
  made.Count = made.Table.Length();
  SortTableAlone(made.Table, 1, made.Count, stopping_);
  return made;
}

void PreparedTables::Work() {
  for (int32_t i = 1; i <= count_; ++i) {
    {
      std::unique_lock lock(mutex_);
      // The limit is tested before the pair is made, so it can be passed by one directory: 65,535
      // held plus a pair of 100,000 gives 165,535.
      changed_.wait(lock,
                    [&] { return closing_ || made_.empty() || heldEntries_ < kMaxHeldEntries; });
      if (closing_) return;
    }
    Sides sides;
    try {
      sides[0] = Make(0, i);
      sides[1] = Make(1, i);
    } catch (const std::bad_alloc&) {
      // Taken on the walk's thread, for which the memory ran out as well.
      std::lock_guard lock(mutex_);
      failure_ = std::current_exception();
      changed_.notify_all();
      return;
    }
    {
      std::lock_guard lock(mutex_);
      heldEntries_ += static_cast<size_t>(sides[0].Count + sides[1].Count);
      made_.push_back(std::move(sides));
    }
    changed_.notify_all();
  }
}

void PreparedTables::Take(Sides& sides) {
  std::unique_lock lock(mutex_);
  // Pairs queued before a failure are still handed over first. A call beyond the last directory
  // would wait forever.
  changed_.wait(lock, [&] { return !made_.empty() || failure_; });
  if (made_.empty()) std::rethrow_exception(failure_);
  sides = std::move(made_.front());
  heldEntries_ -= static_cast<size_t>(sides[0].Count + sides[1].Count);
  made_.pop_front();
  lock.unlock();
  changed_.notify_all();
}

void PreparedTables::Use(Session& S, Side& side, TreeState& Tree, const std::string& DirPath) {
  Tree.FileTable = std::move(side.Table);
  Tree.FileCount = side.Count;
  S.Result.ExcludedCount += static_cast<int64_t>(side.Excluded);
  for (const auto& [name, error] : side.Failed)
    NoteReadProblem(S, Tree, DirPath + name, error);
  Yield(S);
}

}  // namespace vantrel
