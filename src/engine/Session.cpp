/*
 * Holds the operations on the session that the rest of the engine shares: yielding to the
 * listener, recording problems and failures, deriving the run's state, checking the roots and
 * managing the work directory. Yields and failures both end a run by setting S.StopRequested,
 * which nothing here clears. Problems pass through NoteProblem, which stores them in S.Result and
 * tells the listener, and FailRun also records the failure that ended the run.
 */
#include "Session.h"

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "FileSystem.h"
#include "RunListener.h"

namespace vantrel {

// The flag is only ever set, not assigned the answer: a handler inside the yield may have asked
// for a stop although the listener returns false.
void Yield(Session& S) {
  if (S.Listener.Yield(S.Progress)) S.StopRequested = true;
}

void YieldWhileWaiting(Session& S) {
  if (S.Listener.YieldWhileWaiting(S.Progress)) S.StopRequested = true;
}

// Returns true when the run may go on, the opposite sense of the listener's answer. A count of 0
// or less skips the listener but still reports a stop asked for earlier.
bool YieldRepeatedly(Session& S, int64_t count) {
  if (count > 0 && S.Listener.YieldRepeatedly(count, S.Progress, S.StopRequested)) {
    S.StopRequested = true;
  }
  return !S.StopRequested;
}

void TreeState::EmptyTables() {
  Kept.Erase();
  // An empty identity means unknown, so LookAtRoot cannot call the root replaced until a new one
  // is set.
  RootIdentity = {};
  ReadAs.clear();
  DirTable.Erase();
  FileTable.Erase();
  DirCount = 0;
  FileCount = 0;
}

namespace {

// One switch serves both Count overloads: for a const result the deduced reference is const too.
template <typename Result>
auto& CountOf(Result& counts, ErrorKind kind) {
  switch (kind) {
    case ErrorKind::DirectoryMissing:
      return counts.DirMissingCount;
    case ErrorKind::FileMissing:
      return counts.FileMissingCount;
    case ErrorKind::FileSize:
      // Sizes are answered after the switch, so every path through the function returns a counter.
      break;
    case ErrorKind::FileContent:
      return counts.ContentErrorCount;
    case ErrorKind::FileTime:
      return counts.TimeErrorCount;
  }
  return counts.SizeErrorCount;
}

}  // namespace

int32_t& RunResult::Count(ErrorKind kind) {
  return CountOf(*this, kind);
}

int32_t RunResult::Count(ErrorKind kind) const {
  return CountOf(*this, kind);
}

bool RunResult::Compared(ErrorKind kind) const {
  switch (kind) {
    case ErrorKind::DirectoryMissing:
    case ErrorKind::FileMissing:
    case ErrorKind::FileSize:
      break;
    case ErrorKind::FileContent:
      return Options.CompareContents;
    case ErrorKind::FileTime:
      return Options.CompareTimes;
  }
  return true;
}

RunState StateOf(const Session& S) {
  if (S.RunActive) {
    // A pause holds the run even when a failure has asked for a stop meanwhile: the run
    // unwinds only once the pause lets it go on.
    if (!S.Proceed) return RunState::Paused;
    return S.StopRequested ? RunState::Stopping : RunState::Running;
  }
  // Without a run, the selection is asked before FreshStart: a new work directory sets FreshStart,
  // yet the state stays Idle until directories are selected and only then becomes Ready.
  if (!S.DirsSelected) return RunState::Idle;
  return S.FreshStart ? RunState::Ready : RunState::Finished;
}

// A tree without a source of its own is read through the session's file system.
FileSystem& SourceOf(Session& S, const TreeState& Tree) {
  return Tree.Source ? *Tree.Source : S.FS;
}

const TreeState& TreeOf(const Session& S, Side side) {
  return S.Tree[side == Side::Tree2 ? 1 : 0];
}

namespace {

void NoteProblem(Session& S, ReadProblem problem) {
  // A source that gave up waiting because the run is stopping read nothing wrong.
  if (problem.Error == ECANCELED && S.StopRequested) return;
  // Each path is recorded once, with the first reason met. The insertion must come before the move
  // below, which empties problem.
  if (!S.Result.ProblemPaths.insert(problem.Path).second) return;
  S.Result.ReadProblems.push_back(std::move(problem));
  S.Listener.ProblemMet(S.Result.ReadProblems.back());
}

}  // namespace

void NoteReadProblem(Session& S, const std::string& path, const std::string& reason) {
  NoteProblem(S, ReadProblem{path, reason});
}

void NoteReadProblem(Session& S, const std::string& path, int error) {
  NoteProblem(S, ReadProblem{path, RecordedErrorText(error), error});
}

namespace {

// Adds what the tree's source gives as RecordedAt in brackets after the reason; an empty answer
// leaves the reason alone.
ReadProblem Recorded(Session& S, const TreeState& Tree, ReadProblem problem) {
  problem.Recorded = SourceOf(S, Tree).RecordedAt();
  if (!problem.Recorded.empty()) problem.Reason += " (" + problem.Recorded + ")";
  return problem;
}

}  // namespace

void NoteReadProblem(Session& S, const TreeState& Tree, const std::string& path, int error) {
  NoteProblem(S, Recorded(S, Tree, ReadProblem{path, RecordedErrorText(error), error}));
}

void NoteReadProblem(Session& S, const TreeState& Tree, const std::string& path,
                     const std::string& reason) {
  NoteProblem(S, Recorded(S, Tree, ReadProblem{path, reason}));
}

void FailRun(Session& S, const std::string& path, int error) {
  // The first failure stays the reason for the run's end; later ones are noted as problems only.
  if (!S.Result.RunFailure)
    S.Result.RunFailure = ReadProblem{path, RecordedErrorText(error), error};
  // Noted before the stop is set: with StopRequested already true, NoteProblem would drop an
  // ECANCELED.
  NoteReadProblem(S, path, error);
  S.StopRequested = true;
}

void FailRun(Session& S, const std::string& path, const std::string& reason) {
  if (!S.Result.RunFailure) S.Result.RunFailure = ReadProblem{path, reason};
  NoteReadProblem(S, path, reason);
  S.StopRequested = true;
}

void FailRun(Session& S, const TreeState& Tree, const std::string& path, int error) {
  // A source that cannot be read any more (a damaged listing) says why better than an errno.
  const std::string cause = Tree.Source ? Tree.Source->Failure() : std::string();
  if (cause.empty()) {
    FailRun(S, path, error);
  } else {
    FailRun(S, path, cause);
  }
}

namespace {

constexpr const char* kReplacedRoot = "Replaced by another directory during the comparison";

// Whether the root's path still leads to the directory read as the root. Asked by its path:
// a root held open for the run still lists when it is gone.
Listing LookAtRoot(Session& S, const TreeState& Tree, bool& replaced) {
  Listing root = SourceOf(S, Tree).Identify(Tree.RootPath);
  // Both identities must be known, or a source that gives none would look like a replaced root.
  replaced = root.Error == 0 && root.Identity != DirIdentity{} &&
             Tree.RootIdentity != DirIdentity{} && root.Identity != Tree.RootIdentity;
  return root;
}

}  // namespace

void CheckRootAfterFailure(Session& S, const TreeState& Tree, int64_t& Failures) {
  ++Failures;
  // Looks at the root only when the count is a power of two: 8 & 7 is 0 and looks, 6 & 5 is 4 and
  // returns. A thousand failures thus cost ten looks instead of a thousand.
  if ((Failures & (Failures - 1)) != 0 || S.StopRequested) return;
  bool replaced = false;
  const Listing root = LookAtRoot(S, Tree, replaced);
  if (root.Error != 0) FailRun(S, Tree, Tree.RootPath, root.Error);
  if (replaced) FailRun(S, Tree.RootPath, kReplacedRoot);
}

// Finds a replacement that caused no read failures, or that came after the last look. Only a
// differing identity fails the run here.
void CheckRootsAtTheEnd(Session& S) {
  for (const TreeState& tree : S.Tree) {
    bool replaced = false;
    LookAtRoot(S, tree, replaced);
    if (replaced) FailRun(S, tree.RootPath, kReplacedRoot);
  }
}

std::string CreateWorkDir(Session& S) {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR is treated like an unset one.
  return CreateWorkDir(S, tmp && *tmp ? tmp : "/tmp");
}

std::string CreateWorkDir(Session& S, const std::string& tempDir) {
  std::string error = S.Work.Create(tempDir);
  // A failure leaves WorkDir and FreshStart as they were.
  if (!error.empty()) return error;
  S.WorkDir = S.Work.Path();
  S.FreshStart = true;
  return {};
}

std::string RemoveWorkDir(Session& S) {
  // Streams are closed before their files are removed, and S.Work is closed last because the
  // removal goes through it. It is closed even when the removal failed.
  S.Files.CloseAll();
  std::string error = S.Work.RemoveEntries();
  S.Work.Close();
  return error;
}

std::string MakeRootPath(const std::string& directory) {
  // "/a" becomes "/a/", while "/" stays as it is, so entry names can be appended directly.
  if (!directory.empty() && directory.back() == '/') return directory;
  return directory + "/";
}

}  // namespace vantrel
