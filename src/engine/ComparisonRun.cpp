#include "ComparisonRun.h"

#include <cerrno>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "ContentComparison.h"
#include "DirectoryComparison.h"
#include "DirectoryScan.h"
#include "ErrorFiles.h"
#include "FileComparison.h"
#include "FileListing.h"
#include "FileSystem.h"
#include "PreparedTables.h"
#include "RunListener.h"
#include "Session.h"

namespace vantrel {
namespace {

void EmptyTables(Session& S) {
  S.MatchedDirs.Erase();
  S.MatchedDirCount = 0;
  for (TreeState& tree : S.Tree)
    tree.EmptyTables();
}

// A run starts with nothing found; how the last run ended holds until this one ends.
void ClearResult(RunResult& result) {
  const RunEnd lastRunEnd = result.LastRunEnd;
  result = RunResult{};
  result.LastRunEnd = lastRunEnd;
}

RunOutcome Outcome(const Session& S) {
  RunOutcome outcome;
  outcome.DirMissingCount = S.Result.DirMissingCount;
  outcome.FileMissingCount = S.Result.FileMissingCount;
  outcome.SizeErrorCount = S.Result.SizeErrorCount;
  outcome.ContentErrorCount = S.Result.ContentErrorCount;
  outcome.ComparedContents = S.Result.Options.CompareContents;
  outcome.TimeErrorCount = S.Result.TimeErrorCount;
  outcome.ComparedTimes = S.Result.Options.CompareTimes;
  outcome.ProblemCount = S.Result.ReadProblems.size();
  outcome.ExcludedCount = S.Result.ExcludedCount;
  if (S.Result.RunFailure) {
    outcome.End = RunEnd::Failed;
    outcome.FailedPath = S.Result.RunFailure->Path;
    outcome.FailureReason = S.Result.RunFailure->Reason;
  } else if (!S.Result.WalkEnded) {
    outcome.End = RunEnd::Stopped;
  }
  return outcome;
}

// The files kept of directories found on one side only are never compared; the files the
// patterns left out of them are counted now.
void ReleaseUnmatched(Session& S) {
  for (int t = 0; t < 2; ++t) {
    std::vector<bool> matched(static_cast<size_t>(S.Tree[t].DirCount) + 1);
    for (const MatchedDirList::Dir& dir : S.MatchedDirs)
      matched[static_cast<size_t>(dir.Index[t])] = true;
    S.Result.ExcludedCount += static_cast<int64_t>(S.Tree[t].Kept.KeepOnly([&matched](int32_t k) {
      return static_cast<size_t>(k) < matched.size() && matched[static_cast<size_t>(k)];
    }));
  }
}

// Memory that ran out ends the run as a failure at Path. The tables go first, so that what
// was found so far can still be told and reported.
void RanOutOfMemory(Session& S, const std::string& Path) {
  EmptyTables(S);
  ReturnFreedMemory();
  FailRun(S, Path, ENOMEM);
}

// After a scan: a tree read from somewhere else than the disk (a listing) must have been
// read whole, or nothing compared with it can be trusted.
void CheckEndOfTree(Session& S, TreeState& Tree) {
  if (S.StopRequested || !Tree.Source) return;
  const std::string reason = Tree.Source->EndOfTree();
  if (!reason.empty()) FailRun(S, Tree.RootPath, reason);
}

// The walk over the matched directories 1 to Count, in the order found: the file tables of
// each pair are made from the files the scans kept, or listed where nothing was kept, and
// compared.
class MatchedDirWalk {
 public:
  MatchedDirWalk(Session& S, int32_t count)
      : S_(S),
        count_(count),
        paths_{MatchedPathWalk(S.MatchedDirs, S.Tree[0].RootPath),
               MatchedPathWalk(S.MatchedDirs, S.Tree[1].RootPath)},
        shown_{MatchedPathWalk(S.MatchedDirs, S.Tree[0].RootPath),
               MatchedPathWalk(S.MatchedDirs, S.Tree[1].RootPath)} {
    // Where the run reads with threads, the tables are made and sorted on one more, and this
    // thread only compares them.
    if (S.FS.PrefetchWindow() > 0 && count > 0) {
      prepared_ = std::make_unique<PreparedTables>(S, count);
      if (!prepared_->Making()) prepared_.reset();
    }
  }

  void CompareMatchedDir(int32_t i);

 private:
  // Whether the scan kept the files of matched directory k in tree t.
  bool Kept(int t, int32_t k) const {
    if (prepared_) return prepared_->Kept(t, k);
    return S_.Tree[t].Kept.Has(S_.MatchedDirs[k].Index[t]);
  }

  Session& S_;
  const int32_t count_;
  // A matched directory whose files the scan did not keep is listed once on either side.
  ReadAhead ahead_{S_.FS, 2};
  // The full paths of each tree's side, and the walk of each tree's CurrentPath, which
  // changes only when a pair's files are compared (and nothing else changes it); each goes
  // from one directory to the next at the cost of their names, whatever the depth.
  MatchedPathWalk paths_[2];
  MatchedPathWalk shown_[2];
  std::unique_ptr<PreparedTables> prepared_;
  PreparedTables::Sides sides_;
  int64_t failures_[2] = {};  // listings that failed in each tree
};

void MatchedDirWalk::CompareMatchedDir(int32_t i) {
  ahead_.Before(i, count_ + 1, [&](int32_t k) {
    for (int t = 0; t < 2; ++t) {
      if (!Kept(t, k)) {
        SourceOf(S_, S_.Tree[t])
            .WillList(S_.Tree[t].RootPath + S_.MatchedDirs.Path(k), FileTableRequest(S_.Options));
      }
    }
  });
  const MatchedDirList::Dir& dir = S_.MatchedDirs[i];
  const std::string* path[2] = {&paths_[0].Path(i), &paths_[1].Path(i)};
  const std::string_view relative = std::string_view(*path[0]).substr(S_.Tree[0].RootPath.size());
  // Whether tree 1's files here are among those the progress of the contents counts ahead.
  const bool counted = prepared_ ? prepared_->Kept(0, i) : Kept(0, i);
  if (prepared_) prepared_->Take(sides_);
  bool listed[2] = {true, true};
  for (int t = 0; t < 2; ++t) {
    if (sides_[t].Kept) {
      PreparedTables::Use(S_, sides_[t], S_.Tree[t], *path[t]);
    } else {
      listed[t] = TakeFileTable(S_, S_.Tree[t], dir.Index[t], *path[t], relative);
    }
  }
  for (int t = 0; t < 2; ++t) {
    if (!listed[t]) CheckRootAfterFailure(S_, S_.Tree[t], failures_[t]);
  }
  // A side that could not be listed would make every file of the other look missing.
  // Where the contents are compared, their progress shows other directories' paths in
  // CurrentPath, so it cannot be walked from where the walk left it.
  if (listed[0] && listed[1] && S_.Contents) {
    CompareFileTables(S_, *path[0], *path[1]);
  } else if (listed[0] && listed[1]) {
    for (int t = 0; t < 2; ++t)
      shown_[t].WalkTo(S_.Tree[t].CurrentPath, i);
    CompareFileTables(S_, S_.Tree[0].CurrentPath, S_.Tree[1].CurrentPath);
  }
  if (S_.Contents) S_.Contents->DirectoryWalked(counted && listed[0]);
}

}  // namespace

void RunComparison(Session& S) {
  S.RunActive = true;
  S.Progress = kProgressIdle;
  ClearResult(S.Result);
  S.Result.Options = S.Options;
  EmptyTables(S);
  S.FS.NewRun({S.Tree[0].RootPath, S.Tree[1].RootPath});
  for (TreeState& tree : S.Tree) {
    if (tree.Source) tree.Source->NewRun({tree.RootPath});
  }

  CloseAllFiles(S);
  CreateErrorFiles(S);
  S.Listener.PhaseChanged(Phase::Reading);
  for (TreeState& tree : S.Tree)
    tree.CurrentPath = tree.RootPath;
  if (S.StopRequested) return;

  // The tree being read, then the directories being compared: where the run was when the
  // memory ran out, should it.
  const std::string* where = &S.Tree[0].RootPath;
  try {
    // While the first tree arrives as a stream (from another machine, through a pipe), the
    // run mostly waits for it: the disk's readers list the second meanwhile. A listing read
    // from a file keeps this thread busy, and the readers would only take cores from it.
    const TreeState& first = S.Tree[0];
    if (first.Source && first.Source->Streamed() && !S.Tree[1].Source) {
      AnnounceScan(S, S.Tree[1]);
    }
    BuildDirTable(S, S.Tree[0]);
    CheckEndOfTree(S, S.Tree[0]);
    ReturnFreedMemory();
    S.Progress = kProgressTree1Read;
    if (S.StopRequested) return;

    where = &S.Tree[1].RootPath;
    BuildDirTable(S, S.Tree[1]);
    CheckEndOfTree(S, S.Tree[1]);
    ReturnFreedMemory();
    S.Progress = kProgressTreesRead;
    if (S.StopRequested) return;

    where = &S.Tree[0].CurrentPath;
    CompareTrees(S);
  } catch (const std::bad_alloc&) {
    RanOutOfMemory(S, *where);
    return;
  }
  CloseErrorFiles(S);
}

void CompareTrees(Session& S) {
  Yield(S);
  if (S.StopRequested) return;
  CompareDirTables(S);
  ReleaseUnmatched(S);
  ReturnFreedMemory();
  S.Listener.PhaseChanged(Phase::Comparing);
  S.Progress = kProgressDirsCompared;
  Yield(S);
  if (S.StopRequested) return;
  // From here on the files of equal sizes have their contents compared, when asked for, and
  // the progress moves by the bytes compared instead of by the directories.
  std::unique_ptr<ContentComparison> contents;
  if (S.Options.CompareContents) contents = std::make_unique<ContentComparison>(S);
  CompareFileTables(S, S.Tree[0].RootPath, S.Tree[1].RootPath);
  if (contents) contents->DirectoryWalked(true);

  const int32_t n = S.MatchedDirCount;
  const float share =
      static_cast<float>((static_cast<double>(kProgressDone) - static_cast<double>(S.Progress)) /
                         (static_cast<double>(n) + 1.0));
  MatchedDirWalk walk(S, n);
  for (int32_t i = 1; i <= n; ++i) {
    Yield(S);
    if (S.StopRequested) return;
    walk.CompareMatchedDir(i);
    if (contents) continue;
    if (S.Progress < kProgressDone) S.Progress = S.Progress + share;
    if (S.Progress > kProgressDone) S.Progress = kProgressDone;
  }
  if (contents) contents->Finish();
  // A stop noticed anywhere in the walk may have cut a comparison short.
  S.Result.WalkEnded = !S.StopRequested;
  if (S.Result.WalkEnded) CheckRootsAtTheEnd(S);
}

void FinishComparison(Session& S) {
  S.Progress = kProgressDone;
  CloseAllFiles(S);
  if (S.Result.RunFailure) KeepWholeRecords(S);
  const RunOutcome outcome = Outcome(S);
  S.Result.LastRunEnd = outcome.End;
  S.Listener.RunFinished(outcome);
  if (S.FreshStart) ResetSession(S);
  S.RunActive = false;
}

void ResetSession(Session& S) {
  S.RunActive = false;
  S.ProgressVisible = false;
  S.DirsSelected = false;
  S.Proceed = false;
  S.Progress = kProgressIdle;
  S.Listener.SessionReset();
}

void ChooseRoots(Session& S, const std::string& Directory1, const std::string& Directory2) {
  S.Tree[0].RootPath = MakeRootPath(Directory1);
  S.Tree[1].RootPath = MakeRootPath(Directory2);
  S.DirsSelected = true;
}

void StartNewRun(Session& S) {
  S.Proceed = true;
  S.StopRequested = false;
  S.FreshStart = false;
  RunComparison(S);
  FinishComparison(S);
}

bool ResumeRun(Session& S) {
  if (S.FreshStart && S.RunActive) return false;
  S.Proceed = true;
  S.StopRequested = false;
  S.ProgressVisible = true;
  return true;
}

void RequestStop(Session& S) {
  S.ProgressVisible = false;
  S.StopRequested = true;
  S.Proceed = true;
}

void EndSession(Session& S) {
  S.FreshStart = true;
  if (!S.RunActive) ResetSession(S);
  S.Proceed = true;
}

void RunAgain(Session& S) {
  S.FreshStart = true;
}

void BeginPause(Session& S) {
  S.Proceed = false;
  if (S.Contents) S.Contents->Hold();
  CloseErrorFiles(S);
}

void EndPause(Session& S) {
  ReopenErrorFiles(S);
  if (S.Contents) S.Contents->Release();
}

void ProgressShown(Session& S, bool shown) {
  S.ProgressVisible = shown;
}

bool RunOutcome::Compared(ErrorKind kind) const {
  if (kind == ErrorKind::FileContent) return ComparedContents;
  if (kind == ErrorKind::FileTime) return ComparedTimes;
  return true;
}

int32_t RunOutcome::Count(ErrorKind kind) const {
  switch (kind) {
    case ErrorKind::DirectoryMissing:
      return DirMissingCount;
    case ErrorKind::FileMissing:
      return FileMissingCount;
    case ErrorKind::FileSize:
      break;
    case ErrorKind::FileContent:
      return ContentErrorCount;
    case ErrorKind::FileTime:
      return TimeErrorCount;
  }
  return SizeErrorCount;
}

}  // namespace vantrel
