#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "EntryTable.h"
#include "WorkerThread.h"

namespace vantrel {

struct Session;
struct TreeState;

// The file tables of the matched directories, made ahead of the walk on a thread of their
// own from the files the scans kept, each exactly as TakeFileTable makes it: the walk's own
// thread then only compares. What TakeFileTable does to the session (problems met, excluded
// files counted) is left to Use, on the walk's thread and in the walk's order.
class PreparedTables {
 public:
  // One side of one matched directory.
  struct Side {
    bool Kept = false;  // false: the scan kept nothing of it, and nothing was made
    EntryTable Table;
    int32_t Count = 0;
    std::vector<std::pair<std::string, int>> Failed;  // names and errnos, in listing order
    uint64_t Excluded = 0;
  };
  // Tree 1's side and tree 2's.
  using Sides = std::array<Side, 2>;

  // Starts making the tables of matched directories 1 to Count. The kept files are taken
  // from S (and released) by the thread alone from now on, if it could be started (Making).
  PreparedTables(Session& S, int32_t count);
  ~PreparedTables();
  PreparedTables(const PreparedTables&) = delete;
  PreparedTables& operator=(const PreparedTables&) = delete;

  // Whether a thread makes the tables. When none could be had, the walk makes them itself
  // and this object is not used.
  bool Making() const { return worker_.Started(); }

  // Whether the scan kept the files of matched directory i in tree t (0 or 1).
  bool Kept(int t, int32_t i) const {
    return kept_[static_cast<size_t>(i) * 2 + static_cast<size_t>(t)];
  }

  // Waits for the tables of the next matched directory: made in the walk's order, they are
  // taken in it. Throws std::bad_alloc when the memory ran out while they were made.
  void Take(Sides& sides);

  // Puts a side into Tree's file table as TakeFileTable would have, noting its problems.
  static void Use(Session& S, Side& side, TreeState& Tree, const std::string& DirPath);

 private:
  void Work();
  Side Make(int t, int32_t i);

  Session& S_;
  const int32_t count_;
  std::vector<bool> kept_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Sides> made_;
  size_t heldEntries_ = 0;
  bool closing_ = false;
  std::atomic<bool> stopping_{false};  // closing_, for the making to look at without the lock
  std::exception_ptr failure_;         // the memory ran out while the next tables were made
  WorkerThread worker_;
};

}  // namespace vantrel
