#include "ComparisonRun.h"

#include <memory>
#include <vector>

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
  S.KeptFiles1.Erase();
  S.KeptFiles2.Erase();
  S.MatchedDirCount = 0;
  S.DirTable1.Erase();
  S.DirTable2.Erase();
  S.FileTable1.Erase();
  S.FileTable2.Erase();
  S.DirCount1 = 0;
  S.DirCount2 = 0;
  S.FileCount1 = 0;
  S.FileCount2 = 0;
}

RunOutcome Outcome(const Session& S) {
  RunOutcome outcome;
  outcome.DirMissingCount = S.DirMissingCount;
  outcome.FileMissingCount = S.FileMissingCount;
  outcome.SizeErrorCount = S.SizeErrorCount;
  outcome.ProblemCount = S.ReadProblems.size();
  outcome.ExcludedCount = S.ExcludedCount;
  if (S.RunFailure) {
    outcome.End = RunEnd::Failed;
    outcome.FailedPath = S.RunFailure->Path;
    outcome.FailureReason = S.RunFailure->Reason;
  } else if (!S.WalkEnded) {
    outcome.End = RunEnd::Stopped;
  }
  return outcome;
}

// The files kept of directories found on one side only are never compared.
void ReleaseUnmatched(Session& S) {
  std::vector<bool> matched1(static_cast<size_t>(S.DirCount1) + 1);
  std::vector<bool> matched2(static_cast<size_t>(S.DirCount2) + 1);
  for (const MatchedDirList::Dir& dir : S.MatchedDirs) {
    matched1[static_cast<size_t>(dir.Index1)] = true;
    matched2[static_cast<size_t>(dir.Index2)] = true;
  }
  auto in = [](const std::vector<bool>& matched) {
    return [&matched](int32_t k) {
      return static_cast<size_t>(k) < matched.size() && matched[static_cast<size_t>(k)];
    };
  };
  S.KeptFiles1.KeepOnly(in(matched1));
  S.KeptFiles2.KeepOnly(in(matched2));
}

}  // namespace

void RunComparison(Session& S) {
  S.RunActive = true;
  S.Progress = 10.0f;
  S.DirMissingCount = 0;
  S.SizeErrorCount = 0;
  S.FileMissingCount = 0;
  EmptyTables(S);
  S.ReadProblems.clear();
  S.ProblemPaths.clear();
  S.RunFailure.reset();
  S.WalkEnded = false;
  S.ExcludedCount = 0;
  S.FS.NewRun({S.RootPath1, S.RootPath2});

  CloseAllFiles(S);
  CreateErrorFiles(S);
  S.Listener.PhaseChanged(Phase::Reading);
  S.CurrentPath1 = S.RootPath1;
  S.CurrentPath2 = S.RootPath2;
  if (S.StopRequested) return;

  BuildDirTable(S, S.DirTable1, S.RootPath1, S.DirCount1, S.FirstMarker1, S.FileTable1,
                S.FileCount1, &S.KeptFiles1);
  ReturnFreedMemory();
  S.Progress = 75.0f;
  if (S.StopRequested) return;

  BuildDirTable(S, S.DirTable2, S.RootPath2, S.DirCount2, S.FirstMarker2, S.FileTable2,
                S.FileCount2, &S.KeptFiles2);
  ReturnFreedMemory();
  S.Progress = 150.0f;
  if (S.StopRequested) return;

  CompareTrees(S);
  CloseErrorFiles(S);
}

void CompareTrees(Session& S) {
  Yield(S);
  if (S.StopRequested) return;
  CompareDirTables(S);
  ReleaseUnmatched(S);
  ReturnFreedMemory();
  S.Listener.PhaseChanged(Phase::Comparing);
  S.Progress = 200.0f;
  Yield(S);
  if (S.StopRequested) return;
  CompareFileTables(S, S.RootPath1, S.RootPath2);

  const int32_t n = S.MatchedDirCount;
  const float share = static_cast<float>((500.0 - static_cast<double>(S.Progress)) /
                                         (static_cast<double>(n) + 1.0));
  // A matched directory whose files the scan did not keep is listed once on either side.
  ReadAhead ahead(S.FS, 2);
  MatchedPathWalk paths(S.MatchedDirs);
  // Where the run reads with threads, the tables are made and sorted on one more, and this
  // thread only compares them.
  std::unique_ptr<PreparedTables> prepared;
  if (S.FS.PrefetchWindow() > 0 && n > 0) {
    prepared = std::make_unique<PreparedTables>(S, n);
    if (!prepared->Making()) prepared.reset();
  }
  auto kept = [&](int side, int32_t k) {
    if (prepared) return prepared->Kept(side, k);
    const MatchedDirList::Dir& dir = S.MatchedDirs[k];
    return side == 1 ? S.KeptFiles1.Has(dir.Index1) : S.KeptFiles2.Has(dir.Index2);
  };
  PreparedTables::Side side1, side2;
  int64_t failures1 = 0;
  int64_t failures2 = 0;
  for (int32_t i = 1; i <= n; ++i) {
    Yield(S);
    if (S.StopRequested) return;
    ahead.Before(i, n + 1, [&](int32_t k) {
      if (!kept(1, k)) S.FS.WillList(S.RootPath1 + S.MatchedDirs.Path(k), FileTableRequest(S));
      if (!kept(2, k)) S.FS.WillList(S.RootPath2 + S.MatchedDirs.Path(k), FileTableRequest(S));
    });
    const MatchedDirList::Dir& dir = S.MatchedDirs[i];
    const std::string& relative = paths.Path(i);
    std::string path1 = S.RootPath1 + relative;
    std::string path2 = S.RootPath2 + relative;
    if (prepared) prepared->Take(side1, side2);
    bool listed1 = true;
    bool listed2 = true;
    if (side1.Kept) {
      PreparedTables::Use(S, side1, S.FileTable1, S.FileCount1, path1);
    } else {
      listed1 =
          TakeFileTable(S, S.KeptFiles1, dir.Index1, S.FileTable1, path1, S.FileCount1, relative);
    }
    if (side2.Kept) {
      PreparedTables::Use(S, side2, S.FileTable2, S.FileCount2, path2);
    } else {
      listed2 =
          TakeFileTable(S, S.KeptFiles2, dir.Index2, S.FileTable2, path2, S.FileCount2, relative);
    }
    if (!listed1) CheckRootAfterFailure(S, S.RootPath1, failures1);
    if (!listed2) CheckRootAfterFailure(S, S.RootPath2, failures2);
    // A side that could not be listed would make every file of the other look missing.
    if (listed1 && listed2) CompareFileTables(S, path1, path2);
    if (S.Progress < 500.0f) S.Progress = S.Progress + share;
    if (S.Progress > 500.0f) S.Progress = 500.0f;
  }
  // A stop noticed anywhere in the walk may have cut a comparison short.
  S.WalkEnded = !S.StopRequested;
}

void FinishComparison(Session& S) {
  S.Progress = 500.0f;
  CloseAllFiles(S);
  const RunOutcome outcome = Outcome(S);
  S.LastRunEnd = outcome.End;
  S.Listener.RunFinished(outcome);
  if (S.FreshStart) ResetSession(S);
  S.RunActive = false;
}

void ResetSession(Session& S) {
  S.RunActive = false;
  S.ProgressVisible = false;
  S.DirsSelected = false;
  S.Proceed = false;
  S.Progress = 10.0f;
  S.Listener.SessionReset();
}

void ChooseRoots(Session& S, const std::string& Directory1, const std::string& Directory2) {
  S.RootPath1 = MakeRootPath(Directory1);
  S.RootPath2 = MakeRootPath(Directory2);
  S.DirsSelected = true;
}

void StartNewRun(Session& S) {
  S.Proceed = true;
  S.StopRequested = false;
  S.FreshStart = false;
  RunComparison(S);
  FinishComparison(S);
}

void BeginPause(Session& S) {
  S.Proceed = false;
  CloseErrorFiles(S);
}

void EndPause(Session& S) {
  ReopenErrorFiles(S);
}

int32_t RunOutcome::Count(ErrorKind kind) const {
  switch (kind) {
    case ErrorKind::DirectoryMissing:
      return DirMissingCount;
    case ErrorKind::FileMissing:
      return FileMissingCount;
    case ErrorKind::FileSize:
      break;
  }
  return SizeErrorCount;
}

}  // namespace vantrel
