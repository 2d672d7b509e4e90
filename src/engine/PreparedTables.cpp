#include "PreparedTables.h"

#include "KeptFiles.h"
#include "Session.h"
#include "Sorting.h"

namespace vantrel {
namespace {

// Entries made ahead and not yet taken: enough to keep ahead of the walk, little beside the
// tables themselves. A directory is made whole however large it is.
constexpr size_t kMaxHeldEntries = 64 * 1024;

}  // namespace

PreparedTables::PreparedTables(Session& S, int32_t count)
    : S_(S), count_(count), kept_((static_cast<size_t>(count) + 1) * 2) {
  for (int32_t i = 1; i <= count; ++i) {
    const MatchedDirList::Dir& dir = S.MatchedDirs[i];
    kept_[static_cast<size_t>(i) * 2] = S.KeptFiles1.Has(dir.Index1);
    kept_[static_cast<size_t>(i) * 2 + 1] = S.KeptFiles2.Has(dir.Index2);
  }
  worker_.Start([this] { Work(); });
}

PreparedTables::~PreparedTables() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  stopping_ = true;
  changed_.notify_all();
  worker_.Join();
}

PreparedTables::Side PreparedTables::Make(int side, int32_t i) {
  Side made;
  if (!Kept(side, i)) return made;
  KeptFiles& kept = side == 1 ? S_.KeptFiles1 : S_.KeptFiles2;
  const MatchedDirList::Dir& dir = S_.MatchedDirs[i];
  const int32_t index = side == 1 ? dir.Index1 : dir.Index2;
  made.Kept = true;
  made.Table.Reserve(kept.Count(index));
  made.Excluded =
      kept.Take(index, [&](std::string_view name, int64_t length, bool failed, int error) {
        if (stopping_.load(std::memory_order_relaxed)) return false;
        EntryRec& entry = made.Table.Append();
        entry.Name = name;
        entry.Data = length;
        if (failed) {
          entry.State = ReadState::Unknown;
          made.Failed.emplace_back(entry.Name, error);
        }
        return true;
      });
  made.Count = made.Table.Length();
  if (made.Count >= kHugeDirectory) ReturnFreedMemory();
  SortTableAlone(made.Table, 1, made.Count, stopping_);
  return made;
}

void PreparedTables::Work() {
  for (int32_t i = 1; i <= count_; ++i) {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock,
                    [&] { return closing_ || made_.empty() || heldEntries_ < kMaxHeldEntries; });
      if (closing_) return;
    }
    Pair pair;
    try {
      pair.sides[0] = Make(1, i);
      pair.sides[1] = Make(2, i);
    } catch (const std::bad_alloc&) {
      // Taken on the walk's thread, for which the memory ran out as well.
      std::lock_guard lock(mutex_);
      failure_ = std::current_exception();
      changed_.notify_all();
      return;
    }
    {
      std::lock_guard lock(mutex_);
      heldEntries_ += static_cast<size_t>(pair.sides[0].Count + pair.sides[1].Count);
      made_.push_back(std::move(pair));
    }
    changed_.notify_all();
  }
}

void PreparedTables::Take(Side& side1, Side& side2) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !made_.empty() || failure_; });
  if (made_.empty()) std::rethrow_exception(failure_);
  Pair& pair = made_.front();
  side1 = std::move(pair.sides[0]);
  side2 = std::move(pair.sides[1]);
  heldEntries_ -= static_cast<size_t>(side1.Count + side2.Count);
  made_.pop_front();
  lock.unlock();
  changed_.notify_all();
}

void PreparedTables::Use(Session& S, Side& side, EntryTable& Table, int32_t& Count,
                         const std::string& DirPath) {
  Table = std::move(side.Table);
  Count = side.Count;
  S.ExcludedCount += static_cast<int64_t>(side.Excluded);
  for (const auto& [name, error] : side.Failed)
    NoteReadProblem(S, DirPath + name, error);
  Yield(S);
}

}  // namespace vantrel
