#include "ComparisonRun.h"

#include "DirectoryComparison.h"
#include "DirectoryScan.h"
#include "ErrorRecords.h"
#include "FileComparison.h"
#include "FileListing.h"
#include "FileSystem.h"
#include "Frontend.h"
#include "Session.h"

namespace vantrel {
namespace {

void EmptyTables(Session& S) {
  S.MatchedDirs.Erase();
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

void ShowResult(Session& S, int kind, int32_t counter, const char* nothingFound) {
  if (counter != 0) {
    S.Front.LoadBoxFromFile(kind, ErrorFilePath(S, kind));
  } else {
    S.Front.SetBoxText(kind, nothingFound);
  }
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
  S.FS.NewRun();

  CloseAllFiles(S);
  CreateErrorFiles(S);
  S.Front.ShowReadingPhase();
  S.CurrentPath1 = S.RootPath1;
  S.CurrentPath2 = S.RootPath2;
  if (S.StopRequested) return;

  BuildDirTable(S, S.DirTable1, S.RootPath1, S.DirCount1, S.FirstMarker1, S.FileTable1,
                S.FileCount1);
  S.Progress = 75.0f;
  if (S.StopRequested) return;

  BuildDirTable(S, S.DirTable2, S.RootPath2, S.DirCount2, S.FirstMarker2, S.FileTable2,
                S.FileCount2);
  S.Progress = 150.0f;
  if (S.StopRequested) return;

  CompareTrees(S);
  CloseErrorFiles(S);
}

void CompareTrees(Session& S) {
  Yield(S);
  if (S.StopRequested) return;
  CompareDirTables(S);
  S.Front.ShowComparingPhase();
  S.Progress = 200.0f;
  Yield(S);
  if (S.StopRequested) return;
  CompareFileTables(S, S.RootPath1, S.RootPath2);

  const int32_t n = S.MatchedDirCount;
  const float share =
      static_cast<float>((500.0 - static_cast<double>(S.Progress)) / (static_cast<double>(n) + 1.0));
  // Each matched directory is listed once on either side.
  ReadAhead ahead(S.FS, 2);
  for (int32_t i = 1; i <= n; ++i) {
    Yield(S);
    if (S.StopRequested) return;
    ahead.Before(i, n + 1, [&](int32_t k) {
      S.FS.WillList(S.RootPath1 + S.MatchedDirs[k], FileTableRequest(S));
      S.FS.WillList(S.RootPath2 + S.MatchedDirs[k], FileTableRequest(S));
    });
    std::string path1 = S.RootPath1 + S.MatchedDirs[i];
    std::string path2 = S.RootPath2 + S.MatchedDirs[i];
    bool listed1 = BuildFileTable(S, S.FileTable1, path1, S.FileCount1);
    bool listed2 = BuildFileTable(S, S.FileTable2, path2, S.FileCount2);
    // A side that could not be listed would make every file of the other look missing.
    if (listed1 && listed2) CompareFileTables(S, path1, path2);
    if (S.Progress < 500.0f) S.Progress = S.Progress + share;
    if (S.Progress > 500.0f) S.Progress = 500.0f;
  }
  S.Front.EnableMainWindow(false);
}

void FinishComparison(Session& S) {
  S.Front.SetStatusText(2, "Idle");
  S.Front.EnableMainWindow(true);
  S.Progress = 500.0f;
  S.Front.UnloadProgressWindow();
  CloseAllFiles(S);
  ShowResult(S, 3, S.SizeErrorCount, "NO FILE SIZE ERRORS FOUND");
  ShowResult(S, 1, S.DirMissingCount, "NO DIRECTORY MISSING ERRORS FOUND");
  ShowResult(S, 2, S.FileMissingCount, "NO FILE MISSING ERRORS FOUND");
  bool anyError = S.DirMissingCount != 0 || S.FileMissingCount != 0 || S.SizeErrorCount != 0;
  S.Front.SetFinishedCommands(anyError);
  if (S.FreshStart) ResetSession(S);
  S.RunActive = false;
}

void ResetSession(Session& S) {
  S.RunActive = false;
  S.ProgressVisible = false;
  S.DirsSelected = false;
  S.Proceed = false;
  S.Front.EnableMainWindow(false);
  S.Progress = 10.0f;
  S.Front.SetIdleCommands();
  S.Front.SetStatusText(1, "Welcome");
  S.Front.SetStatusText(2, "Idle");
  for (int box : {1, 2, 3, 6, 7}) S.Front.SetBoxText(box, "");
}

}  // namespace vantrel
