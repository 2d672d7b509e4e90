#include "FileComparison.h"

#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ContentComparison.h"
#include "EquivalentNames.h"
#include "ErrorFiles.h"
#include "Session.h"
#include "TextCompare.h"

namespace vantrel {
namespace {

// Entries looked at between two yields while a run of equal names is paired.
constexpr int kEntriesPerYield = 1024;

// Pairs the files of one directory whose names TextCompare finds equal, which Linux allows
// (xt_MARK.h beside xt_mark.h): a name pairs first with the byte-identical name of the other
// side, then the names left over pair in table order as far as they go, and the rest are
// missing. A tree therefore never differs from itself. Where each side has a single name
// of its kind, that name's partner is simply the one the search found. With exact names
// only (CaseSensitive), the names left over are all missing.
class TwinPairing {
 public:
  explicit TwinPairing(Session& S) : S_(S), exactOnly_(S.Options.CaseSensitive) {}

  // The partner in FileTable2 of entry i of FileTable1, given an entry k of FileTable2 whose
  // name is equal apart from case; 0 when i is left over. False when a stop was seen.
  bool Partner(int32_t i, int32_t k, int32_t& partner) {
    const EntryTable& T1 = S_.Tree[0].FileTable;
    const EntryTable& T2 = S_.Tree[1].FileTable;
    if (T1[i].Name == T2[k].Name) {
      partner = k;
      return true;
    }
    if (i >= first_ && i < first_ + Count()) {
      partner = partners_[static_cast<size_t>(i - first_)];
      return true;
    }
    int32_t first1 = i, last1 = i, first2 = k, last2 = k;
    if (!Widen(T1, S_.Tree[0].FileCount, first1, last1) ||
        !Widen(T2, S_.Tree[1].FileCount, first2, last2)) {
      return false;
    }
    if (first1 == last1 && first2 == last2) {
      partner = exactOnly_ ? 0 : k;
      return true;
    }
    if (!Pair(first1, last1, first2, last2)) return false;
    partner = partners_[static_cast<size_t>(i - first_)];
    return true;
  }

 private:
  int32_t Count() const { return static_cast<int32_t>(partners_.size()); }

  // One entry looked at; yields now and then, false once a stop has been requested.
  bool Step() {
    if (++steps_ == kEntriesPerYield) {
      steps_ = 0;
      Yield(S_);
    }
    return !S_.StopRequested;
  }

  // Widens first..last to the whole run of names equal to entry first's apart from case.
  bool Widen(const EntryTable& T, int32_t count, int32_t& first, int32_t& last) {
    const std::string& name = T[first].Name;
    while (first > 1 && TextCompare(T[first - 1].Name, name) == 0) {
      if (!Step()) return false;
      --first;
    }
    while (last < count && TextCompare(T[last + 1].Name, name) == 0) {
      if (!Step()) return false;
      ++last;
    }
    return true;
  }

  bool Pair(int32_t first1, int32_t last1, int32_t first2, int32_t last2) {
    const EntryTable& T1 = S_.Tree[0].FileTable;
    const EntryTable& T2 = S_.Tree[1].FileTable;
    first_ = first1;
    const int32_t count1 = last1 - first1 + 1;
    const int32_t count2 = last2 - first2 + 1;
    partners_.assign(static_cast<size_t>(count1), 0);
    std::vector<bool> taken(static_cast<size_t>(count2), false);
    std::unordered_map<std::string_view, int32_t> byName;
    for (int32_t k = first2; k <= last2; ++k) {
      if (!Step()) return Forget();
      byName.emplace(T2[k].Name, k);
    }
    for (int32_t i = first1; i <= last1; ++i) {
      if (!Step()) return Forget();
      auto same = byName.find(T1[i].Name);
      if (same == byName.end() || taken[static_cast<size_t>(same->second - first2)]) continue;
      taken[static_cast<size_t>(same->second - first2)] = true;
      partners_[static_cast<size_t>(i - first1)] = same->second;
    }
    if (exactOnly_) return true;
    int32_t k = first2;
    for (int32_t i = first1; i <= last1; ++i) {
      if (!Step()) return Forget();
      if (partners_[static_cast<size_t>(i - first1)] != 0) continue;
      while (k <= last2 && taken[static_cast<size_t>(k - first2)])
        ++k;
      if (k > last2) break;
      taken[static_cast<size_t>(k - first2)] = true;
      partners_[static_cast<size_t>(i - first1)] = k;
    }
    return true;
  }

  bool Forget() {
    partners_.clear();
    return false;
  }

  Session& S_;
  const bool exactOnly_;
  int steps_ = 0;
  int32_t first_ = 0;  // the run of FileTable1 whose partners are known
  std::vector<int32_t> partners_;
};

}  // namespace

int32_t FindFileEntry(Session& S, EntryTable& Table, const EntryRec& Entry, int32_t Lo,
                      int32_t Hi) {
  // Each step of the binary search yields once, as a recursive search would at each level.
  for (;;) {
    Yield(S);
    if (S.StopRequested) return 0;
    if (Lo > Hi) return 0;
    int32_t Mid = Lo + (Hi - Lo) / 2;
    // The order is total, so one comparison tells equal, before and after.
    const int order = TextCompare(Entry.Name, Table[Mid].Name);
    if (order == 0) return Mid;
    if (order < 0) {
      Hi = Mid - 1;
    } else {
      Lo = Mid + 1;
    }
  }
}

void CompareFileTables(Session& S, const std::string& DirPath1, const std::string& DirPath2) {
  TreeState& T1 = S.Tree[0];
  TreeState& T2 = S.Tree[1];
  // The walk over the matched directories hands over the current paths themselves.
  if (&DirPath1 != &T1.CurrentPath) T1.CurrentPath = DirPath1;
  if (&DirPath2 != &T2.CurrentPath) T2.CurrentPath = DirPath2;

  TwinPairing twins(S);
  // Equivalent names need not stand together in the tables' order, so they are paired
  // before the first pass instead of found by the search.
  std::optional<EquivalentPairing> equivalent;
  if (S.Options.UnicodeEquivalent && !equivalent.emplace().Pair(S)) return;
  const int32_t count1 = T1.FileCount;
  for (int32_t i = 1; i <= count1; ++i) {
    Yield(S);
    if (S.StopRequested) return;
    EntryRec& file1 = T1.FileTable[i];
    int32_t k = 0;
    if (equivalent) {
      k = equivalent->Partner(i);
    } else {
      int32_t found = FindFileEntry(S, T2.FileTable, file1, 1, T2.FileCount);
      if (S.StopRequested) return;
      if (found != 0 && !twins.Partner(i, found, k)) return;
    }
    if (k != 0) {
      EntryRec& file2 = T2.FileTable[k];
      file1.Matched = true;
      file2.Matched = true;
      bool bothRead = file1.State == ReadState::Read && file2.State == ReadState::Read;
      if (bothRead && file1.Data != file2.Data) {
        ++S.Result.SizeErrorCount;
        WriteErrorRecord(S, FileSizeRecord(S, DirPath1, file1.Name, DirPath2, file2.Name,
                                           {file1.Data, file2.Data}));
      } else if (bothRead && S.Options.CompareContents) {
        CompareContents(S, DirPath1, file1, DirPath2, file2);
      }
      if (bothRead && S.Options.CompareTimes) {
        // A stop seen in the yield of a record just written holds back the next.
        if (S.StopRequested) return;
        const ModificationTime time1 = T1.FileTable.Time(file1);
        const ModificationTime time2 = T2.FileTable.Time(file2);
        if (TimesDiffer(time1, time2, S.Options.TimeTolerance)) {
          ++S.Result.TimeErrorCount;
          WriteErrorRecord(
              S, FileTimeRecord(S, DirPath1, file1.Name, DirPath2, file2.Name, time1, time2));
        }
      }
    } else if (file1.State == ReadState::Read) {
      ++S.Result.FileMissingCount;
      WriteErrorRecord(S, FileMissingRecord(S, Side::Tree1, DirPath1, file1.Name, DirPath2));
    }
  }

  const int32_t count2 = T2.FileCount;
  for (int32_t i = 1; i <= count2; ++i) {
    Yield(S);
    if (S.StopRequested) return;
    const EntryRec& file2 = T2.FileTable[i];
    if (file2.Matched || file2.State != ReadState::Read) continue;
    ++S.Result.FileMissingCount;
    WriteErrorRecord(S, FileMissingRecord(S, Side::Tree2, DirPath2, file2.Name, DirPath1));
  }
}

}  // namespace vantrel
