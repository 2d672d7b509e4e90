#include "Sorting.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <numeric>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Session.h"
#include "TextCompare.h"

namespace vantrel {
namespace {

// Work between two yields. A step is a name comparison, one search of the rank tree or one
// entry moved: at most about a microsecond each, so a stop is seen within a millisecond or
// so. A sort of a hundred names or so never gets that far and so never yields.
constexpr int kStepsPerYield = 1024;

// Ranges up to this length are sorted by comparing names directly; longer ones by ranks.
constexpr int32_t kShortRange = 16;

// Names are ranked by their sort keys up to this many at once: beyond it the keys would
// take as much memory again as the names, and they are compared as they are.
constexpr int32_t kMostKeyed = 64 * 1024;

// The sort keys of entries Lo + 0 .. Lo + count - 1, in one block, with the first eight bytes
// of each as a number, so that most comparisons are one of two numbers. A key holds no zero
// byte, so a key shorter than eight bytes, padded with zeros, still sorts before the keys it
// begins.
class SortKeys {
 public:
  SortKeys(const EntryTable& Table, int32_t Lo, int32_t count) {
    ends_.reserve(static_cast<size_t>(count));
    heads_.reserve(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) {
      const size_t begin = keys_.size();
      AppendSortKey(keys_, Table[Lo + k].Name);
      ends_.push_back(static_cast<uint32_t>(keys_.size()));
      uint64_t head = 0;
      for (size_t b = 0; b < 8; ++b) {
        const auto byte = begin + b < keys_.size() ? static_cast<unsigned char>(keys_[begin + b]) : 0;
        head = head << 8 | byte;
      }
      heads_.push_back(head);
    }
  }
  // Below, at or above 0 as key a is to key b.
  int Compare(int32_t a, int32_t b) const {
    const uint64_t headA = heads_[static_cast<size_t>(a)];
    const uint64_t headB = heads_[static_cast<size_t>(b)];
    if (headA != headB) return headA < headB ? -1 : 1;
    return Key(a).compare(Key(b));
  }

 private:
  std::string_view Key(int32_t k) const {
    const uint32_t begin = k == 0 ? 0 : ends_[static_cast<size_t>(k) - 1];
    return std::string_view(keys_).substr(begin, ends_[static_cast<size_t>(k)] - begin);
  }

  std::string keys_;
  std::vector<uint32_t> ends_;
  std::vector<uint64_t> heads_;
};

// Counts a sort's work and yields after every kStepsPerYield steps; without a session it
// never yields and stops once Stop is set.
class Pacer {
 public:
  explicit Pacer(Session* S, const std::atomic<bool>* stop = nullptr) : S_(S), stop_(stop) {}

  // One step of work; false once a stop has been requested.
  bool Step() {
    if (S_ == nullptr) return !stop_->load(std::memory_order_relaxed);
    if (++steps_ == kStepsPerYield) {
      steps_ = 0;
      Yield(*S_);
    }
    return !S_->StopRequested;
  }

 private:
  Session* S_;
  const std::atomic<bool>* stop_;
  int steps_ = 0;
};

// The partition step of the first-entry-pivot quicksort: equal names go to the low side, and
// a stop is looked for only when a scan is about to move. Returns the pivot's final index, or
// 0 when a stop abandoned it.
int32_t PartitionByNames(EntryTable& Table, int32_t Lo, int32_t Hi, Pacer& pacer) {
  EntryRec Pivot = Table[Lo];
  int32_t i = Lo;
  int32_t j = Hi;
  while (i < j) {
    while (!(TextCompare(Table[i].Name, Pivot.Name) == 1 || i >= Hi)) {
      if (!pacer.Step()) return 0;
      ++i;
    }
    while (TextCompare(Table[j].Name, Pivot.Name) == 1) {
      if (!pacer.Step()) return 0;
      --j;
    }
    if (i < j) Table.Swap(i, j);
  }
  Table[Lo] = std::move(Table[j]);
  Table[j] = std::move(Pivot);
  return j;
}

struct Range {
  int32_t lo;
  int32_t hi;
};

// The two sides of a partition are independent, so pending ranges wait on a list of our own
// rather than on the call stack, which sorted input would otherwise exhaust. The smaller side
// goes last, to be taken first, which keeps the list short; the order of the result does not
// depend on it.
void PushSides(std::vector<Range>& pending, Range range, int32_t P) {
  Range low{range.lo, P - 1};
  Range high{P + 1, range.hi};
  if (P - range.lo < range.hi - P) std::swap(low, high);
  pending.push_back(low);
  pending.push_back(high);
}

void SortByNames(EntryTable& Table, int32_t Lo, int32_t Hi, Pacer& pacer) {
  std::vector<Range> pending{{Lo, Hi}};
  while (!pending.empty()) {
    Range range = pending.back();
    pending.pop_back();
    if (range.lo >= range.hi) continue;
    int32_t P = PartitionByNames(Table, range.lo, range.hi, pacer);
    if (P == 0) return;
    PushSides(pending, range, P);
  }
}

// Thrown out of the ordinary sort that ranks the names when a stop is seen in it.
struct StopSeen {};

// Gives entry Lo + k the rank rank[k]: equal ranks for names equal apart from case, larger
// ranks for names later in TextCompare order. False when a stop was seen meanwhile; the
// table itself is not touched.
// Compare(a, b) is below, at or above 0 as TextCompare finds names a and b.
template <typename Compare>
bool RankBy(int32_t count, Pacer& pacer, std::vector<int32_t>& rank, Compare compare) {
  std::vector<int32_t> order(static_cast<size_t>(count));
  std::iota(order.begin(), order.end(), 0);
  try {
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
      if (!pacer.Step()) throw StopSeen{};
      return compare(a, b) < 0;
    });
  } catch (const StopSeen&) {
    return false;
  }
  rank.assign(static_cast<size_t>(count), 0);
  int32_t current = 0;
  for (int32_t k = 1; k < count; ++k) {
    if (!pacer.Step()) return false;
    if (compare(order[k - 1], order[k]) != 0) ++current;
    rank[order[k]] = current;
  }
  return true;
}

bool RankNames(const EntryTable& Table, int32_t Lo, int32_t Hi, Pacer& pacer,
               std::vector<int32_t>& rank) {
  const int32_t count = Hi - Lo + 1;
  if (count > kMostKeyed) {
    return RankBy(count, pacer, rank, [&](int32_t a, int32_t b) {
      return TextCompare(Table[Lo + a].Name, Table[Lo + b].Name);
    });
  }
  // The same comparisons, each of two keys made once instead of two names decoded anew.
  const SortKeys keys(Table, Lo, count);
  return RankBy(count, pacer, rank,
                [&](int32_t a, int32_t b) { return keys.Compare(a, b); });
}

// The minimum and maximum rank of every aligned block of positions, so that each scan of a
// partition is one descent instead of a walk over the entries it passes.
class RankTree {
 public:
  explicit RankTree(const std::vector<int32_t>& rank) {
    while (leaves_ < static_cast<int32_t>(rank.size()))
      leaves_ *= 2;
    // Unused leaves never answer a search: below no rank and above none.
    min_.assign(2 * static_cast<size_t>(leaves_), std::numeric_limits<int32_t>::max());
    max_.assign(2 * static_cast<size_t>(leaves_), -1);
    for (size_t k = 0; k < rank.size(); ++k)
      min_[leaves_ + k] = max_[leaves_ + k] = rank[k];
    for (int32_t node = leaves_ - 1; node >= 1; --node)
      Pull(node);
  }

  void Set(int32_t position, int32_t value) {
    int32_t node = leaves_ + position;
    min_[node] = max_[node] = value;
    for (node /= 2; node >= 1; node /= 2)
      Pull(node);
  }

  // The first position in [from, to] whose rank is above pivot, or -1.
  int32_t FirstAbove(int32_t from, int32_t to, int32_t pivot) const {
    return FirstAbove(1, 0, leaves_ - 1, from, to, pivot);
  }

  // The last position in [from, to] whose rank is not above pivot, or -1.
  int32_t LastNotAbove(int32_t from, int32_t to, int32_t pivot) const {
    return LastNotAbove(1, 0, leaves_ - 1, from, to, pivot);
  }

 private:
  void Pull(int32_t node) {
    const size_t left = 2 * static_cast<size_t>(node);
    min_[node] = std::min(min_[left], min_[left + 1]);
    max_[node] = std::max(max_[left], max_[left + 1]);
  }

  int32_t FirstAbove(int32_t node, int32_t lo, int32_t hi, int32_t from, int32_t to,
                     int32_t pivot) const {
    if (hi < from || lo > to || max_[node] <= pivot) return -1;
    if (lo == hi) return lo;
    int32_t mid = lo + (hi - lo) / 2;
    int32_t found = FirstAbove(2 * node, lo, mid, from, to, pivot);
    return found >= 0 ? found : FirstAbove(2 * node + 1, mid + 1, hi, from, to, pivot);
  }

  int32_t LastNotAbove(int32_t node, int32_t lo, int32_t hi, int32_t from, int32_t to,
                       int32_t pivot) const {
    if (hi < from || lo > to || min_[node] > pivot) return -1;
    if (lo == hi) return lo;
    int32_t mid = lo + (hi - lo) / 2;
    int32_t found = LastNotAbove(2 * node + 1, mid + 1, hi, from, to, pivot);
    return found >= 0 ? found : LastNotAbove(2 * node, lo, mid, from, to, pivot);
  }

  int32_t leaves_ = 1;
  std::vector<int32_t> min_;
  std::vector<int32_t> max_;
};

// Entries Lo + 0 .. Lo + count - 1 with their ranks, moved together.
struct RankedRange {
  EntryTable& Table;
  int32_t Lo;
  std::vector<int32_t> rank;

  void Swap(int32_t a, int32_t b) {
    Table.Swap(Lo + a, Lo + b);
    std::swap(rank[static_cast<size_t>(a)], rank[static_cast<size_t>(b)]);
  }
};

// PartitionByNames on ranks, positions counted from 0: the forward scan ends at the first
// entry after i that is greater than the pivot (or at hi), the backward scan at the last
// entry before j that is not, which the tree finds at once. The swaps are exactly those the
// name comparisons make, and there are no more of them than entries on the smaller side, so
// that a whole sort costs O(n log^2 n). Returns the pivot's final position, or -1 on a stop.
int32_t PartitionByRanks(RankedRange& r, RankTree& tree, int32_t lo, int32_t hi, Pacer& pacer) {
  const int32_t pivot = r.rank[static_cast<size_t>(lo)];
  auto swap = [&](int32_t a, int32_t b) {
    r.Swap(a, b);
    tree.Set(a, r.rank[static_cast<size_t>(a)]);
    tree.Set(b, r.rank[static_cast<size_t>(b)]);
  };
  int32_t i = lo;
  int32_t j = hi;
  while (i < j) {
    if (!pacer.Step()) return -1;
    int32_t above = tree.FirstAbove(i, hi, pivot);
    i = above < 0 ? hi : above;
    j = tree.LastNotAbove(lo, j, pivot);  // entry lo, the pivot, ends the scan at the latest
    if (i < j) swap(i, j);
  }
  // Entry lo still holds the pivot, so taking entry j there and the pivot to j is a swap.
  if (j != lo) swap(lo, j);
  return j;
}

// With no two names equal there is only one order, so each entry goes straight to the
// position of its rank. Every swap puts one entry in its place.
bool PlaceByRanks(RankedRange& r, Pacer& pacer) {
  for (int32_t k = 0; k < static_cast<int32_t>(r.rank.size()); ++k) {
    while (r.rank[static_cast<size_t>(k)] != k) {
      if (!pacer.Step()) return false;
      r.Swap(k, r.rank[static_cast<size_t>(k)]);
    }
  }
  return true;
}

void SortByRanks(EntryTable& Table, int32_t Lo, int32_t Hi, Pacer& pacer) {
  RankedRange r{Table, Lo, {}};
  if (!RankNames(Table, Lo, Hi, pacer, r.rank)) return;
  const int32_t count = Hi - Lo + 1;
  if (*std::max_element(r.rank.begin(), r.rank.end()) == count - 1) {
    PlaceByRanks(r, pacer);
    return;
  }
  RankTree tree(r.rank);
  std::vector<Range> pending{{0, count - 1}};
  while (!pending.empty()) {
    Range range = pending.back();
    pending.pop_back();
    if (range.lo >= range.hi) continue;
    int32_t P = PartitionByRanks(r, tree, range.lo, range.hi, pacer);
    if (P < 0) return;
    PushSides(pending, range, P);
  }
}

}  // namespace

namespace {

void Sort(EntryTable& Table, int32_t Lo, int32_t Hi, Pacer& pacer) {
  if (Hi - Lo + 1 <= kShortRange) {
    SortByNames(Table, Lo, Hi, pacer);
  } else {
    SortByRanks(Table, Lo, Hi, pacer);
  }
}

}  // namespace

void SortTable(Session& S, EntryTable& Table, int32_t Lo, int32_t Hi) {
  if (Lo >= Hi || S.StopRequested) return;
  Pacer pacer(&S);
  Sort(Table, Lo, Hi, pacer);
}

void SortTableAlone(EntryTable& Table, int32_t Lo, int32_t Hi, const std::atomic<bool>& Stop) {
  if (Lo >= Hi) return;
  Pacer pacer(nullptr, &Stop);
  Sort(Table, Lo, Hi, pacer);
}

}  // namespace vantrel
