/*
 * Fills a tree's file table for one directory, from a fresh listing or from files the scan kept,
 * and sorts it by name, as the binary search in FindFileEntry needs. Both routes add to the run's
 * excluded count. A stop request also yields true, perhaps with a partial or unsorted table, so
 * true alone does not mean the table is complete.
 */
#include "FileListing.h"

#include "Exclusions.h"
#include "FileSystem.h"
#include "KeptFiles.h"
#include "Session.h"
#include "Sorting.h"

namespace vantrel {

ListRequest FileTableRequest(const RunOptions& Options) {
  return {.Lengths = true, .FollowLinks = Options.FollowLinks, .Times = Options.CompareTimes};
}

bool BuildFileTable(Session& S, TreeState& Tree, const std::string& DirPath,
                    std::string_view RelDir) {
  EntryTable& Table = Tree.FileTable;
  int32_t& Count = Tree.FileCount;
  Listing listing = SourceOf(S, Tree).List(DirPath, FileTableRequest(S.Options));
  RemoveExcluded(S, listing, RelDir, CountExcluded::Files);
  // Emptied before the error check, so a failed listing cannot leave an earlier directory's files
  // behind.
  Table.Erase();
  int32_t n = 0;
  if (listing.Error != 0) {
    NoteReadProblem(S, Tree, DirPath, listing.Error);
    Count = 0;
    return false;
  }
  for (ListedEntry& found : listing.Entries) {
    Yield(S);
    if (S.StopRequested) {
      Count = n;
      return true;
    }
    if (found.Name == "." || found.Name == "..") continue;
    if (found.Kind == EntryKind::Directory) continue;
    ++n;
    EntryRec& entry = Table.AppendFile(
        {.Time = found.Time, .ContentError = found.ContentError, .Digest = found.Digest});
    entry.Name = std::move(found.Name);
    entry.Data = found.Length;
    entry.Content = found.Content;
    // CompareFileTables still pairs such an entry by name, but compares neither its length,
    // contents nor time.
    if (found.Kind == EntryKind::Unknown || found.Error != 0) {
      // Kept, so that the other tree's file of this name is not reported as missing.
      entry.State = ReadState::Unknown;
      // The name was moved out of found above, so the path is built from entry.Name.
      NoteReadProblem(S, Tree, DirPath + entry.Name, found.Error);
    }
  }
  SortTable(S, Table, 1, n);
  Count = n;
  return true;
}

bool TakeFileTable(Session& S, TreeState& Tree, int32_t Index, const std::string& DirPath,
                   std::string_view RelDir) {
  KeptFiles& Kept = Tree.Kept;
  if (!Kept.Has(Index)) return BuildFileTable(S, Tree, DirPath, RelDir);
  S.Result.ExcludedCount += static_cast<int64_t>(MakeTableOfKeptFiles(
      Kept, Index, Tree.FileTable,
      [&S] {
        Yield(S);
        return !S.StopRequested;
      },
      [&](const std::string& name, int error) {
        NoteReadProblem(S, Tree, DirPath + name, error);
      }));
  Tree.FileCount = Tree.FileTable.Length();
  // After a stop the order no longer matters, since CompareFileTables returns before searching.
  if (!S.StopRequested) SortTable(S, Tree.FileTable, 1, Tree.FileCount);
  return true;
}

}  // namespace vantrel
