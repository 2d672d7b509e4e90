#include "DirectoryScan.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "Exclusions.h"
#include "FileSystem.h"
#include "KeptFiles.h"
#include "Session.h"
#include "Sorting.h"

namespace vantrel {
namespace {

constexpr DirIdentity kNoIdentity{};

// Every directory is listed once, with the lengths of its files, which are kept for the walk
// over the matched directories; the identity notices a loop: a link followed back up the
// tree, or a directory mounted below itself.
ListRequest ScanRequest(const RunOptions& Options) {
  return {.Lengths = true, .Identity = true, .FollowLinks = Options.FollowLinks};
}

// The root's files go straight into its file table, where an entry whose length could not be
// read is as unknown as one whose kind could not: it may be a directory on the other side.
EntryKind RootKind(const ListedEntry& found) {
  return found.Error != 0 ? EntryKind::Unknown : found.Kind;
}

// True when the directory just listed at Index is the same directory as one of its
// ancestors: a link back up the tree, which would make the scan endless.
bool LoopsBack(const EntryTable& Table, const std::vector<DirIdentity>& identities, int32_t Index,
               const DirIdentity& identity) {
  if (identity == kNoIdentity) return false;
  for (int64_t k = Table[Index].Data; k != 0; k = Table[static_cast<int32_t>(k)].Data) {
    if (identities[static_cast<size_t>(k)] == identity) return true;
  }
  return identities[0] == identity;
}

// The full path of entry Index, built without yielding: for announcing listings ahead.
std::string FullPath(const EntryTable& Table, const std::string& Root, int32_t Index) {
  std::vector<const std::string*> names{&Table[Index].Name};
  for (int64_t k = Table[Index].Data; k != 0; k = Table[static_cast<int32_t>(k)].Data) {
    names.push_back(&Table[static_cast<int32_t>(k)].Name);
  }
  std::string path = Root;
  for (auto name = names.rbegin(); name != names.rend(); ++name) {
    path += **name;
    path += '/';
  }
  return path;
}

// Takes the excluded entries out of a listing. The root's are all counted at once; below
// it the directories are, and the number of files is returned, to be counted when the
// directory's files are compared, as only those of directories on both sides are.
size_t TakeOutExcluded(Session& S, Listing& listing, std::string_view relDir, bool belowRoot) {
  if (!belowRoot) {
    RemoveExcluded(S, listing, relDir, CountExcluded::All);
    return 0;
  }
  const size_t entries = listing.Entries.size();
  const int64_t counted = S.Result.ExcludedCount;
  RemoveExcluded(S, listing, relDir, CountExcluded::Directories);
  return entries - listing.Entries.size() - static_cast<size_t>(S.Result.ExcludedCount - counted);
}

// Near the end of a level the read-ahead window reaches past it. The next level is not sorted
// until the last directory of this one is listed, but the paths of its directories found so
// far do not depend on their order: they are announced as found, so that the readers go on
// while this level is finished and the next one sorted, instead of waiting for the sort.
void AnnounceNextLevel(Session& S, EntryTable& Table, const std::string& Root, int32_t cursor,
                       int32_t lastMarker, int32_t& nextAnnounced) {
  const int window = S.FS.PrefetchWindow();
  if (window == 0 || cursor + window <= lastMarker) return;
  const int64_t limit = std::min<int64_t>(Table.Length(), int64_t{cursor} + window);
  for (int32_t k = std::max(nextAnnounced, lastMarker) + 1; k <= limit; ++k) {
    nextAnnounced = k;
    if (Table[k].State != ReadState::Read) continue;
    Table[k].Announced = true;
    S.FS.WillList(FullPath(Table, Root, k), ScanRequest(S.Options));
  }
}

}  // namespace

void ParentPath(Session& S, std::string& Result, const std::string& Prefix, int32_t Index,
                const EntryTable& Table) {
  std::vector<const std::string*> names;
  for (int64_t k = Table[Index].Data; k != 0; k = Table[static_cast<int32_t>(k)].Data) {
    Yield(S);
    if (S.StopRequested) return;
    names.push_back(&Table[static_cast<int32_t>(k)].Name);
  }
  std::string path = Prefix;
  for (auto name = names.rbegin(); name != names.rend(); ++name) {
    path += **name;
    path += '/';
  }
  Result = std::move(path);
}

void BuildDirTable(Session& S, TreeState& Tree) {
  EntryTable& Table = Tree.DirTable;
  EntryTable& FileTable = Tree.FileTable;
  KeptFiles& Kept = Tree.Kept;
  const std::string& Root = Tree.RootPath;
  int32_t n = 0;
  int32_t cursor = 0;
  int32_t lastMarker = 0;
  std::string listPath = Root;
  std::string parentPath = Root;
  bool rootDone = false;
  bool haveParent = false;
  // Identity of every directory listed so far, by table index; 0 is the root.
  std::vector<DirIdentity> identities(1);
  // Directories are announced only within the level being listed: the next one is not
  // sorted yet, so its indices still change.
  ReadAhead ahead(S.FS, 1);
  int32_t nextAnnounced = 0;
  int64_t rootFailures = 0;

  for (;;) {
    // List the cursor's directory. An entry whose type could not be read is not
    // listed at all; a directory that cannot be listed keeps its entry without children.
    Listing listing;
    bool listed = cursor == 0 || Table[cursor].State == ReadState::Read;
    size_t excludedFiles = 0;
    if (listed) {
      listing = S.FS.List(listPath, ScanRequest(S.Options));
      excludedFiles =
          TakeOutExcluded(S, listing, std::string_view(listPath).substr(Root.size()), rootDone);
      if (listing.Error != 0 && cursor == 0) {
        // Nothing can be compared without the root.
        FailRun(S, listPath, listing.Error);
        return;
      }
      if (cursor != 0) identities.resize(static_cast<size_t>(Table.Length()) + 1);
      if (listing.Error == 0 && cursor != 0 &&
          LoopsBack(Table, identities, cursor, listing.Identity)) {
        listing.Error = ELOOP;
        listing.Entries.clear();
      }
      if (listing.Error != 0) {
        Table[cursor].State = ReadState::NotListed;
        NoteReadProblem(S, listPath, listing.Error);
        CheckRootAfterFailure(S, Root, rootFailures);
      }
      if (cursor == 0) {
        identities[0] = listing.Identity;
      } else {
        identities[static_cast<size_t>(cursor)] = listing.Identity;
      }
    }
    Yield(S);
    if (S.StopRequested) return;

    // Take every name of the listing.
    for (ListedEntry& found : listing.Entries) {
      Yield(S);
      if (S.StopRequested) return;
      if (found.Name == "." || found.Name == "..") continue;
      EntryKind kind = rootDone ? found.Kind : RootKind(found);
      bool unknown = kind == EntryKind::Unknown;
      if (unknown) NoteReadProblem(S, listPath + found.Name, found.Error);
      if (!rootDone && kind != EntryKind::Directory) {
        ++Tree.FileCount;
        EntryRec& file = FileTable.Append();
        file.Name = found.Name;
        file.Data = found.Length;
        if (unknown) file.State = ReadState::Unknown;
      }
      if (rootDone && kind != EntryKind::Directory) {
        Kept.Add(found.Name, found.Length, unknown || found.Error != 0, found.Error);
      }
      if (kind != EntryKind::File) {
        ++n;
        EntryRec& dir = Table.Append();
        dir.Name = std::move(found.Name);
        if (haveParent) dir.Data = cursor;
        if (unknown) dir.State = ReadState::Unknown;
      }
    }

    // The listing goes before its files are kept, so that a huge directory is not held
    // three times over at once.
    std::vector<ListedEntry>().swap(listing.Entries);
    if (rootDone && listing.Error == 0 && listed) Kept.Keep(cursor, excludedFiles);

    // A yield without a stop check; a stop arriving here ends the sorts below.
    Yield(S);
    haveParent = true;

    // The root's listing is complete.
    if (!rootDone) {
      SortTable(S, FileTable, 1, Tree.FileCount);
      SortTable(S, Table, 1, n);
      ++n;
      Table.Append();
      rootDone = true;
      lastMarker = n;
      Tree.FirstMarker = n;
    }

    // On to the next directory; the scan ends when the cursor reaches the last marker.
    ++cursor;
    if (cursor >= n) {
      Tree.DirCount = n;
      return;
    }

    // The cursor's path starts from its parent's, as long as the parent stays the same.
    listPath = parentPath;

    // The cursor has listed every directory of a level, so the next level is
    // complete. It is sorted before any of its directories is listed, which is why the
    // parent indices written for their children never move.
    if (Table[cursor].Name.empty()) {
      SortTable(S, Table, lastMarker + 1, n);
      ++n;
      Table.Append();
      Table[lastMarker].Data = n;
      lastMarker = n;
      if (S.Progress < kProgressTreesRead) S.Progress = S.Progress + kProgressPerLevel;
      ++cursor;
    }

    // The parent path is rebuilt only when the parent changes.
    if (cursor != 1 && Table[cursor].Data != Table[cursor - 1].Data) {
      ParentPath(S, listPath, Root, cursor, Table);
      // The path is incomplete after a stop; listing it would end the scan before using
      // it, so it is not listed at all.
      if (S.StopRequested) return;
      parentPath = listPath;
    }

    // The path of the directory to list next, and what to announce beyond it.
    listPath += Table[cursor].Name;
    listPath += '/';
    ahead.Before(cursor, lastMarker, [&](int32_t k) {
      if (Table[k].State == ReadState::Read && !Table[k].Announced) {
        S.FS.WillList(FullPath(Table, Root, k), ScanRequest(S.Options));
      }
    });
    AnnounceNextLevel(S, Table, Root, cursor, lastMarker, nextAnnounced);
  }
}

}  // namespace vantrel
