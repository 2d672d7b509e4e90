#include "DirectoryComparison.h"

#include <string_view>
#include <unordered_map>
#include <vector>

#include "DirectoryScan.h"
#include "ErrorFiles.h"
#include "LinkedPath.h"
#include "Session.h"
#include "TextCompare.h"

namespace vantrel {
namespace {

// A run of equal names longer than this is searched through an index instead of by the
// plain scans, which build a path for every entry of the run and so make a level of many
// directories of one name (every package's "src") quadratic.
constexpr int32_t kLongRun = 16;

// The directories of the second table by parent index and exact name. A directory is only
// looked up once its parent has matched, so its counterpart can only be the child of that
// parent's counterpart with exactly the same name: the index answers what the scans would.
class ChildIndex {
 public:
  explicit ChildIndex(const EntryTable& table) : table_(table) {}

  int32_t Find(int64_t parent, std::string_view name) {
    if (!built_) Build();
    auto found = children_.find(Key{parent, name});
    return found == children_.end() ? 0 : found->second;
  }

 private:
  struct Key {
    int64_t parent;
    std::string_view name;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& key) const {
      return std::hash<std::string_view>()(key.name) * 31 + std::hash<int64_t>()(key.parent);
    }
  };

  void Build() {
    built_ = true;
    int64_t markerSeen = 0;
    for (int32_t k = 1; k <= table_.Length(); ++k) {
      const EntryRec& entry = table_[k];
      if (entry.Name.empty()) {
        ++markerSeen;
        continue;
      }
      // Level-1 entries have Data 0, deeper ones their parent's index.
      children_.emplace(Key{markerSeen == 0 ? 0 : entry.Data, entry.Name}, k);
    }
  }

  const EntryTable& table_;
  bool built_ = false;
  std::unordered_map<Key, int32_t, KeyHash> children_;
};

bool LongRun(const EntryTable& Table, const std::string& name, int32_t Mid) {
  int32_t length = 1;
  for (int32_t k = Mid - 1; k >= 1 && TextCompare(Table[k].Name, name) == 0; --k) {
    if (++length > kLongRun) return true;
  }
  for (int32_t k = Mid + 1; k <= Table.Length() && TextCompare(Table[k].Name, name) == 0; ++k) {
    if (++length > kLongRun) return true;
  }
  return false;
}

// Entry Index's relative path: its parent's relative path, its name and "/".
std::string RelativePath(int32_t Index, const EntryTable& Table) {
  return LinkedPath(
      "", Index, [&Table](int64_t k) { return Table[static_cast<int32_t>(k)].Data; },
      [&Table](int64_t k) -> const std::string& { return Table[static_cast<int32_t>(k)].Name; });
}

// For every entry and level marker of a table, the number of entries ParentPath walks up from
// it (from a marker, the markers after it): what building its path costs in yields.
std::vector<int32_t> AncestorCounts(const EntryTable& Table) {
  std::vector<int32_t> counts(static_cast<size_t>(Table.Length()) + 1);
  auto count = [&](int32_t k) {
    const int64_t up = Table[k].Data;
    counts[static_cast<size_t>(k)] = up == 0 ? 0 : counts[static_cast<size_t>(up)] + 1;
  };
  // A marker leads to the next one, an entry to one of a level before its own.
  for (int32_t k = Table.Length(); k >= 1; --k) {
    if (Table[k].Name.empty()) count(k);
  }
  for (int32_t k = 1; k <= Table.Length(); ++k) {
    if (!Table[k].Name.empty()) count(k);
  }
  return counts;
}

// What a directory of the first table is looked for by in the second: its exact name, and
// the entry there whose relative path is its parent's (0 for the roots). An entry of the
// second table has the same relative path exactly when it has that name and that parent,
// so no path is built to tell. The yields of building each probe's path stay, each a stop
// point.
struct Sought {
  const EntryRec& Entry;
  int64_t Parent = 0;
  const std::vector<int32_t>& Ancestors;  // of the second table's entries
  ChildIndex* Index = nullptr;            // for long runs of equal names

  bool Is(const EntryTable& Table, int32_t k) const {
    return Table[k].Data == Parent && !Table[k].Name.empty() && Table[k].Name == Entry.Name;
  }
};

// The yields of building the path of entry k; false once a stop was seen.
bool WalkUp(Session& S, const Sought& sought, int32_t k) {
  return YieldRepeatedly(S, sought.Ancestors[static_cast<size_t>(k)]);
}

// Whether the children of an entry are to be examined: its parent was found in the other
// tree, and both sides of that pair could be read.
bool ParentExamined(const EntryTable& Table, const EntryRec& entry) {
  if (entry.Data == 0) return true;
  const EntryRec& parent = Table[static_cast<int32_t>(entry.Data)];
  return parent.Matched && parent.State == ReadState::Read;
}

// With links followed, a pair of which a side was read at another place of its tree: where
// both sides were read at the same place of their trees (as in a copy of a tree with its
// links), that place's comparison stands for this one; otherwise each side read elsewhere
// is a problem, since what is below the other side is compared with nothing.
void NoteReadElsewhere(Session& S, const std::string& Path, const EntryRec& entry1, int32_t index1,
                       const EntryRec& entry2, int32_t index2) {
  const bool elsewhere1 = entry1.State == ReadState::ReadElsewhere;
  const bool elsewhere2 = entry2.State == ReadState::ReadElsewhere;
  const std::string* readAs1 = elsewhere1 ? &S.Tree[0].ReadAs.at(index1) : nullptr;
  const std::string* readAs2 = elsewhere2 ? &S.Tree[1].ReadAs.at(index2) : nullptr;
  if (readAs1 && readAs2 && *readAs1 == *readAs2) return;
  for (int t = 0; t < 2; ++t) {
    const std::string* readAs = t == 0 ? readAs1 : readAs2;
    const TreeState& tree = S.Tree[t];
    if (readAs)
      NoteReadProblem(S, tree.RootPath + Path, "Already read as " + tree.RootPath + *readAs);
  }
}

// A pair found in both trees is compared inside only when both sides were read; otherwise
// both are marked as not listed, so that nothing below either side is reported.
// Parent is the number in MatchedDirs of the pair's parent (0 on the first level). Returns the pair's own number there, or 0 when it is not compared
// inside.
int32_t MatchPair(Session& S, int32_t index1, int32_t index2, int32_t parent) {
  EntryRec& entry1 = S.Tree[0].DirTable[index1];
  EntryRec& entry2 = S.Tree[1].DirTable[index2];
  entry1.Matched = true;
  entry2.Matched = true;
  if (entry1.State == ReadState::Read && entry2.State == ReadState::Read) {
    ++S.MatchedDirCount;
    S.MatchedDirs.Append(parent, entry1.Name, index1, index2);
    return S.MatchedDirs.Length();
  }
  if (entry1.State == ReadState::ReadElsewhere || entry2.State == ReadState::ReadElsewhere) {
    NoteReadElsewhere(S, RelativePath(index1, S.Tree[0].DirTable), entry1, index1, entry2, index2);
  }
  if (entry1.State == ReadState::Read) entry1.State = ReadState::NotListed;
  if (entry2.State == ReadState::Read) entry2.State = ReadState::NotListed;
  return 0;
}

// The scans around a probe whose name equals Entry's apart from case: every entry of that
// name stands next to it within the level, under whichever parent.
int32_t ScanEqualNames(Session& S, EntryTable& Table, const Sought& sought, int32_t Mid) {
  const std::string& name = sought.Entry.Name;
  int32_t Result = 0;
  for (int32_t k = Mid; TextCompare(Table[k].Name, name) == 0 && k > 1;) {
    Yield(S);
    --k;
    if (!WalkUp(S, sought, k)) return 0;
    if (sought.Is(Table, k)) Result = k;
  }
  for (int32_t k = Mid; TextCompare(Table[k].Name, name) == 0;) {
    Yield(S);
    ++k;
    if (!WalkUp(S, sought, k)) return 0;
    if (sought.Is(Table, k)) Result = k;
  }
  return Result;
}

int32_t Search(Session& S, EntryTable& Table, const Sought& sought, int32_t Lo, int32_t Hi) {
  const std::string& name = sought.Entry.Name;
  // Each step of the binary search yields once, as a recursive search would at each level.
  for (;;) {
    Yield(S);
    if (S.StopRequested) return 0;
    if (Lo > Hi) return 0;
    int32_t Mid = Lo + (Hi - Lo) / 2;
    if (!WalkUp(S, sought, Mid)) return 0;
    if (sought.Is(Table, Mid)) return Mid;
    if (TextCompare(Table[Mid].Name, name) == 0) {
      if (sought.Index && LongRun(Table, name, Mid)) {
        return sought.Index->Find(sought.Parent, name);
      }
      return ScanEqualNames(S, Table, sought, Mid);
    }
    if (TextCompare(name, Table[Mid].Name) > 0) {
      Lo = Mid + 1;
    } else {
      Hi = Mid - 1;
    }
  }
}

// The walk over DirTable1, level by level: each directory whose parent was examined is looked
// up in the same level of DirTable2. A pair found is matched; a directory not found is
// missing from tree 2. False when a stop was seen.
bool MatchTree1(Session& S) {
  TreeState& T1 = S.Tree[0];
  TreeState& T2 = S.Tree[1];
  // The directory comparison takes Progress from the end of the scans to its own milestone.
  constexpr double span = kProgressDirsCompared - kProgressTreesRead;
  const float step = static_cast<float>(span / (static_cast<double>(T1.DirCount) + 1.0));
  int32_t Marker2 = T2.FirstMarker;
  int32_t Low = 1;
  ChildIndex index(T2.DirTable);
  const std::vector<int32_t> ancestors1 = AncestorCounts(T1.DirTable);
  const std::vector<int32_t> ancestors2 = AncestorCounts(T2.DirTable);
  // For every matched entry of the first table, the index of its counterpart, and its
  // number in MatchedDirs when it is compared inside.
  std::vector<int32_t> counterparts(static_cast<size_t>(T1.DirCount) + 1);
  std::vector<int32_t> matchedNumbers(static_cast<size_t>(T1.DirCount) + 1);

  const int32_t count1 = T1.DirCount;
  for (int32_t i = 1; i <= count1; ++i) {
    Yield(S);
    if (S.StopRequested) return false;
    S.Progress = S.Progress + step;
    EntryRec& entry = T1.DirTable[i];
    if (entry.Name.empty()) {
      int64_t next = T2.DirTable[Marker2].Data;
      if (next != 0) {
        Low = Marker2 + 1;
        Marker2 = static_cast<int32_t>(next);
      }
      continue;
    }
    if (!ParentExamined(T1.DirTable, entry)) continue;
    // The yields of building the entry's parent path; a stop among them is seen by the
    // search's first.
    YieldRepeatedly(S, ancestors1[static_cast<size_t>(i)]);
    const Sought sought{entry, entry.Data == 0 ? 0 : counterparts[entry.Data], ancestors2, &index};
    int32_t k = Search(S, T2.DirTable, sought, Low, Marker2 - 1);
    if (S.StopRequested) return false;
    if (k != 0) {
      counterparts[static_cast<size_t>(i)] = k;
      int32_t parentNumber = entry.Data == 0 ? 0 : matchedNumbers[static_cast<size_t>(entry.Data)];
      matchedNumbers[static_cast<size_t>(i)] = MatchPair(S, i, k, parentNumber);
    } else if (entry.State != ReadState::Unknown) {
      ++S.Result.DirMissingCount;
      const std::string parent =
          entry.Data == 0 ? std::string() : RelativePath(static_cast<int32_t>(entry.Data), T1.DirTable);
      WriteErrorRecord(S, DirectoryMissingRecord(S, Side::Tree1, parent + entry.Name + "/", parent));
    }
  }
  return true;
}

// The walk over DirTable2: the directories whose parent was examined and that nothing
// matched are missing from tree 1. False when a stop was seen.
bool ReportUnmatchedInTree2(Session& S) {
  const TreeState& T2 = S.Tree[1];
  std::string parent;
  const int32_t count2 = T2.DirCount;
  for (int32_t i = 1; i <= count2; ++i) {
    Yield(S);
    if (S.StopRequested) return false;
    const EntryRec& entry = T2.DirTable[i];
    if (entry.Name.empty() || !ParentExamined(T2.DirTable, entry) || entry.Matched) continue;
    // An entry whose type could not be read may not be a directory at all.
    if (entry.State == ReadState::Unknown) continue;
    ParentPath(S, parent, "", i, T2.DirTable);
    if (S.StopRequested) return false;
    ++S.Result.DirMissingCount;
    WriteErrorRecord(S, DirectoryMissingRecord(S, Side::Tree2, parent + entry.Name + "/", parent));
  }
  return true;
}

}  // namespace

int32_t FindDirEntry(Session& S, EntryTable& Table, const EntryRec& Entry, int64_t Parent,
                     int32_t Lo, int32_t Hi) {
  const std::vector<int32_t> ancestors = AncestorCounts(Table);
  return Search(S, Table, Sought{Entry, Parent, ancestors}, Lo, Hi);
}

void CompareDirTables(Session& S) {
  if (!MatchTree1(S)) return;
  S.Tree[0].DirTable.Erase();
  if (!ReportUnmatchedInTree2(S)) return;
  S.Tree[1].DirTable.Erase();
}

}  // namespace vantrel
