#include "DirectoryScan.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "Exclusions.h"
#include "FileSystem.h"
#include "KeptFiles.h"
#include "LinkedPath.h"
#include "Session.h"
#include "Sorting.h"

namespace vantrel {
namespace {

constexpr DirIdentity kNoIdentity{};

// Every directory is listed once, with the lengths of its files, which are kept for the walk
// over the matched directories; the identity notices a loop: a link followed back up the
// tree, or a directory mounted below itself.
// The patterns go to the file system in a copy of the scan's own, which a reader may still
// hold after the run has ended and the options have changed; they are matched against the
// path below Root. Below the root the files come back as they are kept, made by the thread
// that lists them.
ListRequest ScanRequest(const RunOptions& Options, const std::string& Root) {
  ListRequest request{.Lengths = true,
                      .Identity = true,
                      .FollowLinks = Options.FollowLinks,
                      .Times = Options.CompareTimes,
                      .KeepFiles = true};
  if (!Options.ExcludePatterns.empty()) {
    request.Exclude = std::make_shared<const ExclusionPatterns>(Options.ExcludePatterns);
    request.RootLength = Root.size();
  }
  return request;
}

// Empties a listing that is not to be taken at all, with the count of what it left out.
void Drop(Listing& listing) {
  listing.Entries.clear();
  listing.Files.Clear();
  listing.Positions.clear();
  listing.Listed = 0;
  listing.ExcludedDirectories = 0;
  listing.ExcludedFiles = 0;
}

// Takes the entries named Name that are not files out of a listing. Where the files are kept
// already, every entry left is a directory, and the names after one taken out move up.
void EraseDirectories(Listing& listing, const std::string& Name) {
  if (!listing.FilesKept) {
    std::erase_if(listing.Entries, [&](const ListedEntry& entry) {
      return entry.Name == Name && entry.Kind != EntryKind::File;
    });
    return;
  }
  size_t kept = 0;
  uint32_t taken = 0;
  for (size_t k = 0; k < listing.Entries.size(); ++k) {
    if (listing.Entries[k].Name == Name) {
      ++taken;
      continue;
    }
    if (kept != k) listing.Entries[kept] = std::move(listing.Entries[k]);
    listing.Positions[kept] = listing.Positions[k] - taken;
    ++kept;
  }
  listing.Entries.resize(kept);
  listing.Positions.resize(kept);
  listing.Listed -= taken;
}

// The root's files go straight into its file table, where an entry whose length could not be
// read is as unknown as one whose kind could not: it may be a directory on the other side.
EntryKind RootKind(const ListedEntry& found) {
  return found.Error != 0 ? EntryKind::Unknown : found.Kind;
}

DirIdentity IdentityOf(const std::string& path) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) return kNoIdentity;
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// In a directory table, the parent of entry k and its name.
auto ParentIn(const EntryTable& Table) {
  return [&Table](int64_t k) { return Table[static_cast<int32_t>(k)].Data; };
}
auto NameIn(const EntryTable& Table) {
  return [&Table](int64_t k) -> const std::string& { return Table[static_cast<int32_t>(k)].Name; };
}

// Table indices by directory identity, in one array probed in line: a lookup of an identity
// not there, which is every lookup in a tree without loops, costs one or two reads of memory
// instead of a walk through the nodes of a hash map. An identity may be there at several
// indices.
class IdentityPlaces {
 public:
  // Calls visit(index) for each index kept under identity, as long as it returns false;
  // true when one returned true.
  template <typename Visit>
  bool AnyOf(const DirIdentity& identity, Visit visit) const {
    if (slots_.empty()) return false;
    for (size_t k = Home(identity);; k = (k + 1) & mask_) {
      const Slot& slot = slots_[k];
      if (slot.Index < 0) return false;
      if (slot.Identity == identity && visit(slot.Index)) return true;
    }
  }

  void Add(const DirIdentity& identity, int32_t index) {
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    Put({identity, index});
    ++count_;
  }

 private:
  struct Slot {
    DirIdentity Identity;
    int32_t Index = -1;  // -1: empty
  };

  size_t Home(const DirIdentity& identity) const {
    uint64_t mixed = identity.Inode * 0x9E3779B97F4A7C15ull ^ identity.Device;
    mixed ^= mixed >> 29;
    return static_cast<size_t>(mixed * 0xBF58476D1CE4E5B9ull >> 20) & mask_;
  }

  void Put(const Slot& slot) {
    size_t k = Home(slot.Identity);
    while (slots_[k].Index >= 0)
      k = (k + 1) & mask_;
    slots_[k] = slot;
  }

  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(std::max<size_t>(64, old.size() * 2), Slot{});
    mask_ = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.Index >= 0) Put(slot);
    }
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t count_ = 0;
};

// The directories a scan has listed, by device and inode. A directory that is one of its own
// ancestors (a link followed back up the tree, a directory mounted below itself) is not read
// again, nor with links followed one reached again at any other place of the tree, so that
// no tree of links is endless. And the run's own work directory, wherever it lies below the
// root (TMPDIR inside a compared tree), is never read.
class ListedDirectories {
 public:
  ListedDirectories(const Session& S, const EntryTable& Table)
      : table_(Table), followLinks_(S.Options.FollowLinks), workDir_(IdentityOf(S.WorkDir)) {
    const size_t slash = S.WorkDir.rfind('/');
    if (slash != std::string::npos) {
      workParent_ = IdentityOf(slash == 0 ? "/" : S.WorkDir.substr(0, slash));
      workName_ = S.WorkDir.substr(slash + 1);
    }
  }

  // After directory Index (0: the root) was listed: takes what is not read out of the
  // listing, and ends it as a loop (ELOOP) when the directory is an ancestor of its own.
  // Returns the index where the directory was listed before, or 0.
  int32_t Listed(int32_t Index, Listing& listing, const ListRequest& request,
                 const std::string& path) {
    const DirIdentity identity = listing.Identity;
    if (identity == kNoIdentity) return 0;
    if (identity == workDir_) {
      Drop(listing);
      return 0;
    }
    if (identity == workParent_) {
      EraseDirectories(listing, workName_);
      // Nor is it counted among the excluded entries where the patterns exclude it.
      if (listing.Filtered && listing.ExcludedDirectories > 0 &&
          RequestExcludes(request, path, workName_, true)) {
        --listing.ExcludedDirectories;
      }
    }
    if (Index != 0 &&
        places_.AnyOf(identity, [&](int32_t place) { return IsAncestor(place, Index); })) {
      listing.Error = ELOOP;
      Drop(listing);
      return 0;
    }
    int32_t first = 0;
    const bool seen = followLinks_ && places_.AnyOf(identity, [&](int32_t place) {
      first = place;
      return true;
    });
    if (!seen) {
      places_.Add(identity, Index);
      return 0;
    }
    Drop(listing);
    return first;
  }

 private:
  // Whether the directory at Ancestor (0: the root) is one of those above Index.
  bool IsAncestor(int32_t Ancestor, int32_t Index) const {
    if (Ancestor == 0) return true;
    for (int64_t k = table_[Index].Data; k != 0; k = table_[static_cast<int32_t>(k)].Data) {
      if (k == Ancestor) return true;
    }
    return false;
  }

  const EntryTable& table_;
  const bool followLinks_;
  // Where each directory was listed, by its identity: the places of a directory reached at
  // several (a directory mounted twice) are walked up from only where it is met again, so
  // that a deep tree costs no walk up per directory. With links followed, a directory is
  // listed at the first place only.
  IdentityPlaces places_;
  const DirIdentity workDir_;
  DirIdentity workParent_;
  std::string workName_;
};

// The full path of entry Index, built without yielding: for announcing listings ahead.
std::string FullPath(const EntryTable& Table, const std::string& Root, int32_t Index) {
  return LinkedPath(Root, Index, ParentIn(Table), NameIn(Table));
}

// Takes the excluded entries out of a listing, or counts those the file system left out. The
// root's are all counted at once; below it the directories are, and the number of files is
// returned, to be counted when the directory's files are compared or released.
size_t TakeOutExcluded(Session& S, Listing& listing, std::string_view relDir, bool belowRoot) {
  if (listing.Filtered) {
    S.Result.ExcludedCount += listing.ExcludedDirectories;
    if (belowRoot) return static_cast<size_t>(listing.ExcludedFiles);
    S.Result.ExcludedCount += listing.ExcludedFiles;
    return 0;
  }
  if (!belowRoot) {
    RemoveExcluded(S, listing, relDir, CountExcluded::All);
    return 0;
  }
  const size_t entries = listing.Entries.size();
  const int64_t counted = S.Result.ExcludedCount;
  RemoveExcluded(S, listing, relDir, CountExcluded::Directories);
  return entries - listing.Entries.size() - static_cast<size_t>(S.Result.ExcludedCount - counted);
}

// One scan of a tree into its directory table, breadth first. The cursor walks the table as
// it grows: 0 stands for the root, then every entry in table order, so that the directories
// are listed level after level, each once.
class TreeScan {
 public:
  TreeScan(Session& S, TreeState& Tree)
      : S_(S),
        Tree_(Tree),
        Table_(Tree.DirTable),
        Root_(Tree.RootPath),
        tree_(&Tree == &S.Tree[1] ? 1 : 0),
        listPath_(Root_),
        parentLength_(Root_.size()) {}

  // Lists and takes one directory after another until the last level is closed, a stop is
  // seen or the root cannot be listed.
  void Run() {
    for (;;) {
      if (!ListDirectory()) return;
      Yield(S_);
      if (S_.StopRequested) return;
      if (!TakeNames()) return;
      FinishDirectory();
      if (!rootDone_) CloseRootLevel();
      if (!GoToNext()) return;
    }
  }

 private:
  bool ListDirectory();
  bool TakeNames();
  bool TakeKeptNames();
  void TakeName(ListedEntry& found);
  void FinishDirectory();
  void CloseRootLevel();
  void CloseLevel();
  bool GoToNext();
  void AnnounceAhead();
  void Announce(int32_t k);
  // The place of the directory at table index k (0: the root) among both trees'.
  int64_t PlaceOf(int64_t k) const { return k * 2 + tree_ + 1; }

  Session& S_;
  TreeState& Tree_;
  EntryTable& Table_;
  const std::string& Root_;
  int32_t n_ = 0;           // entries in the table so far
  int32_t cursor_ = 0;      // the directory being listed; 0 is the root
  int32_t lastMarker_ = 0;  // the level marker appended last
  const int tree_;          // 0 or 1, for the places of its directories
  int32_t ancestors_ = 0;   // of each directory of the level being listed
  // The full path of the directory to list next, of which the first parentLength_ bytes are
  // its parent's, reused while consecutive entries share it; pathOf_ is whose it is.
  std::string listPath_;
  size_t parentLength_;
  int32_t pathOf_ = 0;
  // The length of the full path of every directory listed, by table index, so that the
  // length of a directory's path is known before it is built.
  std::vector<uint32_t> pathLengths_;
  bool rootDone_ = false;    // the root's own listing is finished
  bool haveParent_ = false;  // new directories get the cursor as their parent
  // The cursor's directory: its listing, whether it was listed at all, and how many of its
  // files the patterns left out.
  Listing listing_;
  bool listed_ = false;
  size_t excludedFiles_ = 0;
  ListedDirectories listedDirs_{S_, Table_};
  const ListRequest request_ = ScanRequest(S_.Options, Root_);
  // The root's files go to its file table, not to those kept.
  const ListRequest rootRequest_ = [this] {
    ListRequest request = request_;
    request.KeepFiles = false;
    return request;
  }();
  // Directories are announced only within the level being listed: the next one is not
  // sorted yet, so its indices still change.
  ReadAhead ahead_{SourceOf(S_, Tree_), 1};
  int32_t nextAnnounced_ = 0;
  int64_t rootFailures_ = 0;
};

// Lists the cursor's directory. An entry whose type could not be read is not listed at all;
// a directory that cannot be listed keeps its entry without children. False when the root
// itself cannot be listed: nothing can be compared without it.
bool TreeScan::ListDirectory() {
  listing_ = Listing{};
  excludedFiles_ = 0;
  listed_ = cursor_ == 0 || Table_[cursor_].State == ReadState::Read;
  if (!listed_) return true;
  if (pathLengths_.size() <= static_cast<size_t>(cursor_)) pathLengths_.resize(Table_.Length() + 1);
  pathLengths_[static_cast<size_t>(cursor_)] =
      static_cast<uint32_t>(std::min<size_t>(listPath_.size(), UINT32_MAX));
  const DirPlace place{PlaceOf(cursor_), cursor_ == 0 ? 0 : PlaceOf(Table_[cursor_].Data)};
  listing_ = SourceOf(S_, Tree_).ListAt(listPath_, cursor_ == 0 ? rootRequest_ : request_, place);
  if (listing_.Error != 0 && cursor_ == 0) {
    FailRun(S_, Tree_, listPath_, listing_.Error);
    return false;
  }
  if (cursor_ == 0) Tree_.RootIdentity = listing_.Identity;
  if (listing_.Error == 0) {
    if (const int32_t first = listedDirs_.Listed(cursor_, listing_, request_, listPath_);
        first != 0) {
      Table_[cursor_].State = ReadState::ReadElsewhere;
      Tree_.ReadAs[cursor_] = FullPath(Table_, "", first);
    }
  }
  excludedFiles_ =
      TakeOutExcluded(S_, listing_, std::string_view(listPath_).substr(Root_.size()), rootDone_);
  if (listing_.Error != 0) {
    Table_[cursor_].State = ReadState::NotListed;
    NoteReadProblem(S_, Tree_, listPath_, listing_.Error);
    CheckRootAfterFailure(S_, Tree_, rootFailures_);
  }
  return true;
}

// Takes every name of the listing; false when a stop was seen.
bool TreeScan::TakeNames() {
  if (listing_.FilesKept) return TakeKeptNames();
  for (ListedEntry& found : listing_.Entries) {
    Yield(S_);
    if (S_.StopRequested) return false;
    if (found.Name == "." || found.Name == "..") continue;
    TakeName(found);
  }
  return true;
}

// The same for a listing whose files are kept already: each name still costs its yield, in
// the order listed, and the directories among them go into the table.
bool TreeScan::TakeKeptNames() {
  uint32_t next = 0;
  for (size_t k = 0; k < listing_.Entries.size(); ++k) {
    const uint32_t at = listing_.Positions[k];
    if (!YieldRepeatedly(S_, at - next + 1)) return false;
    next = at + 1;
    ListedEntry& found = listing_.Entries[k];
    if (found.Name == "." || found.Name == "..") continue;
    TakeName(found);
  }
  return YieldRepeatedly(S_, listing_.Listed - next);
}

// A directory goes into the table; a file of the root into its file table, and one below it
// into the files kept for the walk; an entry of unknown kind into both, as it may be either.
void TreeScan::TakeName(ListedEntry& found) {
  const EntryKind kind = rootDone_ ? found.Kind : RootKind(found);
  const bool unknown = kind == EntryKind::Unknown;
  if (unknown) NoteReadProblem(S_, Tree_, listPath_ + found.Name, found.Error);
  if (!rootDone_ && kind != EntryKind::Directory) {
    ++Tree_.FileCount;
    EntryRec& file = Tree_.FileTable.AppendFile(
        {.Time = found.Time, .ContentError = found.ContentError, .Digest = found.Digest});
    file.Name = found.Name;
    file.Data = found.Length;
    file.Content = found.Content;
    if (unknown) file.State = ReadState::Unknown;
  }
  if (rootDone_ && kind != EntryKind::Directory) {
    Tree_.Kept.Add(found.Name, found.Length, unknown || found.Error != 0, found.Error,
                   found.Content, found.Time, found.ContentError, found.Digest);
  }
  if (kind != EntryKind::File) {
    ++n_;
    EntryRec& dir = Table_.Append();
    dir.Name = std::move(found.Name);
    if (haveParent_) dir.Data = cursor_;
    if (unknown) dir.State = ReadState::Unknown;
  }
}

void TreeScan::FinishDirectory() {
  const bool huge = listing_.Entries.size() + static_cast<size_t>(listing_.Files.Count()) >=
                    static_cast<size_t>(kHugeDirectory);
  // The listing goes before its files are kept, so that a huge directory is not held three
  // times over at once.
  std::vector<ListedEntry>().swap(listing_.Entries);
  if (rootDone_ && listed_ && Table_[cursor_].State == ReadState::Read) {
    if (listing_.FilesKept) {
      Tree_.Kept.Keep(cursor_, listing_.Files, excludedFiles_);
    } else {
      Tree_.Kept.Keep(cursor_, excludedFiles_);
    }
  }
  // What listing and keeping a huge directory took goes back before the next is listed.
  if (huge) ReturnFreedMemory();
  // A yield without a stop check; a stop arriving here ends the sorts that follow.
  Yield(S_);
  haveParent_ = true;
}

// The root's listing is complete: its files and the first level are sorted, and the level
// gets its marker.
void TreeScan::CloseRootLevel() {
  SortTable(S_, Tree_.FileTable, 1, Tree_.FileCount);
  SortTable(S_, Table_, 1, n_);
  ++n_;
  Table_.Append();
  rootDone_ = true;
  lastMarker_ = n_;
  Tree_.FirstMarker = n_;
}

// The cursor is on a level marker, so it has listed every directory of the level before:
// the next level is complete. It is sorted before any of its directories is listed, which is
// why the parent indices written for their children never move.
void TreeScan::CloseLevel() {
  SortTable(S_, Table_, lastMarker_ + 1, n_);
  ++n_;
  Table_.Append();
  Table_[lastMarker_].Data = n_;
  lastMarker_ = n_;
  ++ancestors_;
  if (S_.Progress < kProgressTreesRead) S_.Progress = S_.Progress + kProgressPerLevel;
  ++cursor_;
}

// Moves the cursor to the next directory and makes its path; false when the scan is complete
// (the cursor reached the last marker) or a stop was seen.
bool TreeScan::GoToNext() {
  const int32_t listed = cursor_;
  ++cursor_;
  if (cursor_ >= n_) {
    Tree_.DirCount = n_;
    return false;
  }
  if (Table_[cursor_].Name.empty()) CloseLevel();
  // The cursor's path starts from its parent's, as long as the parent stays the same. When
  // it changes, the ancestors are walked as ParentPath walks them, a yield each; the path is
  // then the one just listed where that is the parent, and is built anew otherwise.
  const int64_t parent = Table_[cursor_].Data;
  if (cursor_ != 1 && parent != Table_[cursor_ - 1].Data) {
    // The path is incomplete after a stop; listing it would end the scan before using it, so
    // it is not listed at all.
    if (!YieldRepeatedly(S_, ancestors_)) return false;
    if (parent == listed && pathOf_ == listed) {
      parentLength_ = listPath_.size();
    } else {
      listPath_ = FullPath(Table_, Root_, static_cast<int32_t>(parent));
      parentLength_ = listPath_.size();
    }
  }
  listPath_.resize(parentLength_);
  listPath_ += Table_[cursor_].Name;
  listPath_ += '/';
  pathOf_ = cursor_;
  AnnounceAhead();
  return true;
}

// Announces the listings ahead of the cursor within its level. Near the end of a level the
// read-ahead window reaches past it: the next level is not sorted until the last directory
// of this one is listed, but the paths of its directories found so far do not depend on
// their order. They are announced as found, so that the readers go on while this level is
// finished and the next one sorted, instead of waiting for the sort.
void TreeScan::AnnounceAhead() {
  ahead_.Before(cursor_, lastMarker_, [&](int32_t k) {
    if (Table_[k].State == ReadState::Read && !Table_[k].Announced) Announce(k);
  });
  const int window = SourceOf(S_, Tree_).PrefetchWindow();
  if (window == 0 || cursor_ + window <= lastMarker_) return;
  const int64_t limit = std::min<int64_t>(Table_.Length(), int64_t{cursor_} + window);
  for (int32_t k = std::max(nextAnnounced_, lastMarker_) + 1; k <= limit; ++k) {
    nextAnnounced_ = k;
    if (Table_[k].State != ReadState::Read) continue;
    Table_[k].Announced = true;
    Announce(k);
  }
}

// A path too long to be announced is not even built: the parent, listed already, gives its
// length.
void TreeScan::Announce(int32_t k) {
  const size_t length = pathLengths_[static_cast<size_t>(Table_[k].Data)] + Table_[k].Name.size() + 1;
  if (length >= kLongestAnnouncedPath) return;
  SourceOf(S_, Tree_).WillList(FullPath(Table_, Root_, k), request_);
}
}  // namespace

void ParentPath(Session& S, std::string& Result, const std::string& Prefix, int32_t Index,
                const EntryTable& Table) {
  // Each ancestor costs a yield.
  BuildLinkedPath(Result, Prefix, Table[Index].Data, ParentIn(Table), NameIn(Table), [&S] {
    Yield(S);
    return !S.StopRequested;
  });
}

void AnnounceScan(Session& S, TreeState& Tree) {
  ListRequest request = ScanRequest(S.Options, Tree.RootPath);
  ListRequest rootRequest = request;
  rootRequest.KeepFiles = false;
  SourceOf(S, Tree).WillScan(Tree.RootPath, rootRequest, request);
}

void BuildDirTable(Session& S, TreeState& Tree) {
  Tree.Kept.KeepTimes(S.Options.CompareTimes);
  TreeScan(S, Tree).Run();
}

}  // namespace vantrel
