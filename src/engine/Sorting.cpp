#include "Sorting.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Session.h"
#include "TextCompare.h"

namespace vantrel {
namespace {

// The partition step, exactly as designed: the first entry is the pivot, equal names go to
// the low side, and StopRequested is read only when a scan is about to move.
int32_t Partition(Session& S, EntryTable& Table, int32_t Lo, int32_t Hi) {
  EntryRec Pivot = Table[Lo];
  int32_t i = Lo;
  int32_t j = Hi;
  while (i < j) {
    while (!(TextCompare(Table[i].Name, Pivot.Name) == 1 || i >= Hi)) {
      if (S.StopRequested) return 0;
      ++i;
    }
    while (TextCompare(Table[j].Name, Pivot.Name) == 1) {
      if (S.StopRequested) return 0;
      --j;
    }
    if (i < j) Table.Swap(i, j);
  }
  Table[Lo] = std::move(Table[j]);
  Table[j] = std::move(Pivot);
  return j;
}

// Below this length a range is always partitioned as designed.
constexpr int32_t kShortcutLength = 32;

bool InOrder(const EntryTable& Table, int32_t lo, int32_t hi) {
  for (int32_t k = lo; k < hi; ++k) {
    if (TextCompare(Table[k].Name, Table[k + 1].Name) > 0) return false;
  }
  return true;
}

// The designed scheme on a range already in order: each partition swaps its pivot with the
// last entry of the pivot's run of equal names and goes on with the rest. Worked through, that
// turns every run of equal names by one place to the left and moves nothing else.
void RotateEqualRuns(EntryTable& Table, int32_t lo, int32_t hi) {
  for (int32_t start = lo; start < hi;) {
    int32_t end = start;
    while (end < hi && TextCompare(Table[start].Name, Table[end + 1].Name) == 0) ++end;
    for (int32_t k = start; k < end; ++k) Table.Swap(k, k + 1);
    start = end + 1;
  }
}

// When no two names of the range are equal, there is only one order, so any correct sort
// gives the designed result. Returns false, changing nothing, when some names are equal.
bool SortIfDistinct(EntryTable& Table, int32_t lo, int32_t hi) {
  std::vector<int32_t> order(static_cast<size_t>(hi - lo + 1));
  for (size_t k = 0; k < order.size(); ++k) order[k] = lo + static_cast<int32_t>(k);
  std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    return TextCompare(Table[a].Name, Table[b].Name) < 0;
  });
  for (size_t k = 1; k < order.size(); ++k) {
    if (TextCompare(Table[order[k - 1]].Name, Table[order[k]].Name) == 0) return false;
  }
  std::vector<EntryRec> sorted;
  sorted.reserve(order.size());
  for (int32_t index : order) sorted.push_back(std::move(Table[index]));
  for (size_t k = 0; k < sorted.size(); ++k) {
    Table[lo + static_cast<int32_t>(k)] = std::move(sorted[k]);
  }
  return true;
}

// Sorts a range by a shortcut when one gives the designed order; false when none applies.
bool SortByShortcut(EntryTable& Table, int32_t lo, int32_t hi) {
  if (InOrder(Table, lo, hi)) {
    RotateEqualRuns(Table, lo, hi);
    return true;
  }
  return SortIfDistinct(Table, lo, hi);
}

// The two sub-ranges of a partition are independent, so pending ranges are kept on a list
// of our own rather than on the call stack: sorted input would otherwise recurse as deep as
// the range is long. The smaller side is taken first, which keeps the list short.
//
// A first-entry pivot makes sorted and reverse-sorted input quadratic. A range is therefore
// checked for a shortcut that gives exactly the designed order when it is sorted for the
// first time and whenever the partition before it was badly unbalanced, which is the mark of
// such input; ordinary input only ever runs the designed partition.
void Sort(Session& S, EntryTable& Table, int32_t Lo, int32_t Hi) {
  if (Lo >= Hi || S.StopRequested) return;
  struct Range {
    int32_t lo;
    int32_t hi;
    bool tryShortcut;
  };
  std::vector<Range> pending{{Lo, Hi, true}};
  while (!pending.empty()) {
    Range range = pending.back();
    pending.pop_back();
    int32_t length = range.hi - range.lo + 1;
    if (length < 2) continue;
    if (range.tryShortcut && length >= kShortcutLength &&
        SortByShortcut(Table, range.lo, range.hi)) {
      continue;
    }
    int32_t P = Partition(S, Table, range.lo, range.hi);
    if (P == 0) return;
    int32_t below = P - range.lo;
    int32_t above = range.hi - P;
    bool unbalanced = std::min(below, above) < length / 16;
    Range low{range.lo, P - 1, unbalanced};
    Range high{P + 1, range.hi, unbalanced};
    if (below < above) {
      pending.push_back(high);
      pending.push_back(low);
    } else {
      pending.push_back(low);
      pending.push_back(high);
    }
  }
}

}  // namespace

void SortFileTable(Session& S, EntryTable& Table, int32_t Lo, int32_t Hi) {
  Sort(S, Table, Lo, Hi);
}

void SortDirTable(Session& S, EntryTable& Table, int32_t Lo, int32_t Hi) {
  Sort(S, Table, Lo, Hi);
}

int32_t PartitionFileTable(Session& S, EntryTable& Table, int32_t Lo, int32_t Hi) {
  return Partition(S, Table, Lo, Hi);
}

int32_t PartitionDirTable(Session& S, EntryTable& Table, int32_t Lo, int32_t Hi) {
  return Partition(S, Table, Lo, Hi);
}

}  // namespace vantrel
