#include "DirectoryComparison.h"

#include "DirectoryScan.h"
#include "ErrorRecords.h"
#include "Session.h"
#include "TextCompare.h"

namespace vantrel {
namespace {

// Entry Index's relative path: its parent's relative path, its name and "/".
void RelativePath(Session& S, std::string& Result, int32_t Index, const EntryTable& Table) {
  ParentPath(S, Result, "", Index, Table);
  Result += Table[Index].Name;
  Result += '/';
}

// Whether the children of an entry are to be examined: its parent was found in the other
// tree, and both sides of that pair could be read.
bool ParentExamined(const EntryTable& Table, const EntryRec& entry) {
  if (entry.Data == 0) return true;
  const EntryRec& parent = Table[static_cast<int32_t>(entry.Data)];
  return parent.Matched && parent.State == ReadState::Read;
}

// A pair found in both trees is compared inside only when both sides were read; otherwise
// both are marked as not listed, so that nothing below either side is reported.
void MatchPair(Session& S, EntryRec& entry1, EntryRec& entry2, const std::string& path) {
  entry1.Matched = true;
  entry2.Matched = true;
  if (entry1.State == ReadState::Read && entry2.State == ReadState::Read) {
    ++S.MatchedDirCount;
    S.MatchedDirs.Append(path);
    return;
  }
  if (entry1.State == ReadState::Read) entry1.State = ReadState::NotListed;
  if (entry2.State == ReadState::Read) entry2.State = ReadState::NotListed;
}

// The scans around a probe whose name equals Entry's apart from case: every entry of that
// name stands next to it within the level, under whichever parent.
int32_t ScanEqualNames(Session& S, EntryTable& Table, const EntryRec& Entry,
                       const std::string& Path, int32_t Mid) {
  int32_t Result = 0;
  std::string probe;
  for (int32_t k = Mid; TextCompare(Table[k].Name, Entry.Name) == 0 && k > 1;) {
    Yield(S);
    --k;
    RelativePath(S, probe, k, Table);
    if (probe == Path) Result = k;
  }
  for (int32_t k = Mid; TextCompare(Table[k].Name, Entry.Name) == 0;) {
    Yield(S);
    ++k;
    RelativePath(S, probe, k, Table);
    if (probe == Path) Result = k;
  }
  return Result;
}

}  // namespace

int32_t FindDirEntry(Session& S, EntryTable& Table, const EntryRec& Entry,
                     const std::string& Path, int32_t Lo, int32_t Hi) {
  std::string probe;
  // Each step of the binary search yields once, as a recursive search would at each level.
  for (;;) {
    Yield(S);
    if (S.StopRequested) return 0;
    if (Lo > Hi) return 0;
    int32_t Mid = Lo + (Hi - Lo) / 2;
    RelativePath(S, probe, Mid, Table);
    if (probe == Path) return Mid;
    if (TextCompare(Table[Mid].Name, Entry.Name) == 0) {
      return ScanEqualNames(S, Table, Entry, Path, Mid);
    }
    if (TextCompare(Entry.Name, Table[Mid].Name) > 0) {
      Lo = Mid + 1;
    } else {
      Hi = Mid - 1;
    }
  }
}

void CompareDirTables(Session& S) {
  const float step = static_cast<float>(50.0 / (static_cast<double>(S.DirCount1) + 1.0));
  int32_t Marker2 = S.FirstMarker2;
  int32_t Low = 1;
  std::string parent;
  std::string path;

  const int32_t count1 = S.DirCount1;
  for (int32_t i = 1; i <= count1; ++i) {
    Yield(S);
    if (S.StopRequested) return;
    S.Progress = S.Progress + step;
    EntryRec& entry = S.DirTable1[i];
    if (entry.Name.empty()) {
      int64_t next = S.DirTable2[Marker2].Data;
      if (next != 0) {
        Low = Marker2 + 1;
        Marker2 = static_cast<int32_t>(next);
      }
      continue;
    }
    if (!ParentExamined(S.DirTable1, entry)) continue;
    ParentPath(S, parent, "", i, S.DirTable1);
    path = parent + entry.Name + "/";
    int32_t k = FindDirEntry(S, S.DirTable2, entry, path, Low, Marker2 - 1);
    if (S.StopRequested) return;
    if (k != 0) {
      MatchPair(S, entry, S.DirTable2[k], path);
    } else if (entry.State != ReadState::Unknown) {
      ++S.DirMissingCount;
      WriteErrorRecord(S, S.RootPath1 + path, S.RootPath2 + parent, kDirectoryMissing, "");
    }
  }
  S.DirTable1.Erase();

  const int32_t count2 = S.DirCount2;
  for (int32_t i = 1; i <= count2; ++i) {
    Yield(S);
    if (S.StopRequested) return;
    const EntryRec& entry = S.DirTable2[i];
    if (entry.Name.empty() || !ParentExamined(S.DirTable2, entry) || entry.Matched) continue;
    // An entry whose type could not be read may not be a directory at all.
    if (entry.State == ReadState::Unknown) continue;
    ParentPath(S, parent, "", i, S.DirTable2);
    if (S.StopRequested) return;
    ++S.DirMissingCount;
    WriteErrorRecord(S, S.RootPath2 + parent + entry.Name + "/", S.RootPath1 + parent,
                     kDirectoryMissing, "");
  }
  S.DirTable2.Erase();
}

}  // namespace vantrel
