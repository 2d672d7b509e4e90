#include "Sorting.h"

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

// The two sub-ranges of a partition are independent, so pending ranges are kept on a list
// of our own rather than on the call stack: sorted input would otherwise recurse as deep as
// the range is long. The smaller side is taken first, which keeps the list short.
void Sort(Session& S, EntryTable& Table, int32_t Lo, int32_t Hi) {
  std::vector<std::pair<int32_t, int32_t>> pending;
  pending.emplace_back(Lo, Hi);
  while (!pending.empty()) {
    auto [lo, hi] = pending.back();
    pending.pop_back();
    if (lo >= hi) continue;
    int32_t P = Partition(S, Table, lo, hi);
    if (P == 0) return;
    if (P - lo < hi - P) {
      pending.emplace_back(P + 1, hi);
      pending.emplace_back(lo, P - 1);
    } else {
      pending.emplace_back(lo, P - 1);
      pending.emplace_back(P + 1, hi);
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
