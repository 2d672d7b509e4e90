#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "EntryTable.h"
#include "ExclusionPatterns.h"
#include "FileSystem.h"
#include "KeptFiles.h"
#include "MatchedDirList.h"
#include "OpenFiles.h"
#include "ReadProblem.h"
#include "RunListener.h"
#include "WorkDirectory.h"

namespace vantrel {

class ContentComparison;
class FileSystem;
class RunListener;

// One tree of the comparison: its root, the directory table its scan built, the files of
// the directory whose files are being compared, and the files the scan kept for the walk.
struct TreeState {
  std::string RootPath;  // always ending in "/"
  // The directory whose files are being compared; shown by the progress window.
  std::string CurrentPath;
  EntryTable DirTable;
  int32_t DirCount = 0;
  int32_t FirstMarker = 0;
  EntryTable FileTable;
  int32_t FileCount = 0;
  // The files of the directories the scan listed, by directory-table index.
  KeptFiles Kept;
  // The directory the scan read as the root, whose path may come to lead elsewhere during
  // the run.
  DirIdentity RootIdentity;
  // With links followed, the directories reached again at another place of the tree, by
  // directory-table index: the relative path of the place where each was read.
  std::unordered_map<int32_t, std::string> ReadAs;
  // Where the tree is read from when it is not the session's file system: a listing, say.
  FileSystem* Source = nullptr;

  // What a run starts with: empty tables, no files kept, counts 0.
  void EmptyTables();
};

// How a run compares. Set between runs, never during one. An option is one field here,
// read where it acts, and its default changes nothing.
struct RunOptions {
  // Links below the roots are followed into what they lead to, instead of being files of
  // their own length.
  bool FollowLinks = false;
  // Patterns of entries left out of the comparison on both sides (ExclusionPatterns.h).
  ExclusionPatterns ExcludePatterns;
  // Files of equal sizes have their bytes compared; those that differ are records of the
  // kind FileContent (ContentComparison.h).
  bool CompareContents = false;
  // The threads that compare contents: 1 compares them on the run's own thread, 0 chooses
  // from the cores.
  int ContentJobs = 0;
  // Files (and links) whose modification times are more than TimeTolerance seconds apart
  // are records of the kind ModificationTime. The default tolerance takes in the 2-second steps in
  // which FAT and exFAT keep times.
  bool CompareTimes = false;
  int64_t TimeTolerance = 2;
  // Files pair only by their exact names, never by names equal apart from letter case.
  bool CaseSensitive = false;
  // Files whose names are canonically equivalent (one written with a precomposed letter, the
  // other with a base letter and a combining mark) pair, exact names first.
  bool UnicodeEquivalent = false;
};

// What the current or last run found, and how it ended.
struct RunResult {
  // Records of each kind written so far; a record's number is its kind's count.
  int32_t DirMissingCount = 0;
  int32_t FileMissingCount = 0;
  int32_t SizeErrorCount = 0;
  int32_t ContentErrorCount = 0;
  int32_t TimeErrorCount = 0;
  // Every problem of the run in the order met, and their paths (each is recorded once).
  std::vector<ReadProblem> ReadProblems;
  std::unordered_set<std::string> ProblemPaths;
  // Entries the exclusion patterns left out.
  int64_t ExcludedCount = 0;
  // The failure that ended the run, if one did.
  std::optional<ReadProblem> RunFailure;
  // Whether the walk over the matched directories went to its end.
  bool WalkEnded = false;
  // How the last finished run ended; what the report says about it. Completed until a run
  // has finished otherwise.
  RunEnd LastRunEnd = RunEnd::Completed;
  // The options the run was made with; those of the session may change once it has ended.
  RunOptions Options;

  int32_t& Count(ErrorKind kind);
  int32_t Count(ErrorKind kind) const;
  // Whether the run compares kind: the first three always, the others when its options ask
  // for them; only then has a kind an error file and a section.
  bool Compared(ErrorKind kind) const;
};

// The states of a session, as the windows and the command line ask for them (StateOf).
enum class RunState {
  Idle,      // nothing chosen
  Ready,     // both roots chosen; Start begins a new run
  Running,   // a run is under way
  Paused,    // a run waits in a pause for Resume, Stop or New Session
  Stopping,  // a stop was asked for and the run is unwinding to its end
  Finished,  // a run has finished and its results stand
};

// While a run is under way, paused or unwinding: the roots, the options and the tables
// belong to it.
constexpr bool InRun(RunState state) {
  return state == RunState::Running || state == RunState::Paused || state == RunState::Stopping;
}

// The milestones of a run's Progress, on its scale up to kProgressDone.
inline constexpr float kProgressIdle = 10.0f;           // between runs, and at a run's start
inline constexpr float kProgressTree1Read = 75.0f;      // the scan of tree 1 is over
inline constexpr float kProgressTreesRead = 150.0f;     // both scans are over
inline constexpr float kProgressDirsCompared = 200.0f;  // the directory comparison is over
inline constexpr float kProgressDone = 500.0f;          // the run has finished
// What each level a scan completes adds, as long as Progress is below kProgressTreesRead.
inline constexpr float kProgressPerLevel = 10.0f;

// The state of a comparison session. Every procedure works on it under these names: the
// two trees, the directories found in both, the options and the result of the run.
struct Session {
  Session(RunListener& listener, FileSystem& fileSystem) : Listener(listener), FS(fileSystem) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  std::string WorkDir;  // without a trailing "/"
  TreeState Tree[2];    // tree 1 and tree 2
  // With the indices of both sides in the directory tables, under which the scans kept
  // their files.
  MatchedDirList MatchedDirs;
  int32_t MatchedDirCount = 0;
  RunOptions Options;
  RunResult Result;

  // The session's state, in six flags that the engine's procedures and the session commands
  // (ComparisonRun.h) set; command handlers change them only through those commands, and
  // the running comparison polls them after every yield. Front ends ask StateOf instead.
  bool DirsSelected = false;
  bool Proceed = false;
  bool ProgressVisible = false;
  bool StopRequested = false;
  bool FreshStart = false;
  bool RunActive = false;
  float Progress = 0.0f;

  // Who listens to the runs, the file system the runs read, the work directory itself
  // (WorkDir is its path, for messages only), and the open files.
  RunListener& Listener;
  FileSystem& FS;
  WorkDirectory Work;
  OpenFiles Files;
  // The comparing of contents, while the files of a run are compared with their contents:
  // a pause holds it.
  ContentComparison* Contents = nullptr;
};

// The file system Tree is read through: its own source, or the session's.
FileSystem& SourceOf(Session& S, const TreeState& Tree);

// The state the flags put the session in.
RunState StateOf(const Session& S);

// The tree an entry of side Tree1 or Tree2 is in.
const TreeState& TreeOf(const Session& S, Side side);

// One yield to the event loop through the listener, which may ask for a stop.
void Yield(Session& S);
// The same where the run waits for its threads or for a long read (RunListener).
void YieldWhileWaiting(Session& S);

// Count yields in a row, as many calls of Yield checking for a stop after each would make
// them; false once a stop has been requested.
bool YieldRepeatedly(Session& S, int64_t count);

// Records a problem of the run (each path once) and tells the listener.
void NoteReadProblem(Session& S, const std::string& path, int error);
void NoteReadProblem(Session& S, const std::string& path, const std::string& reason);
// The same for a problem Tree's source gives, which says where and when it was met where the
// source recorded it earlier (FileSystem::RecordedAt).
void NoteReadProblem(Session& S, const TreeState& Tree, const std::string& path, int error);
void NoteReadProblem(Session& S, const TreeState& Tree, const std::string& path,
                     const std::string& reason);

// A failure that makes the rest of the run meaningless (a root that cannot be read, an error
// file that cannot be written): recorded as a problem, kept as the run's failure (the first
// one), and the run is stopped as Stop would.
void FailRun(Session& S, const std::string& path, int error);
void FailRun(Session& S, const std::string& path, const std::string& reason);
// The same for a failure met reading Tree, with the cause its source gives where it has one.
void FailRun(Session& S, const TreeState& Tree, const std::string& path, int error);

// After a listing below Tree's root failed: when the root's path leads nowhere any more (it
// vanished, say) or to another directory than the one read, nothing further can be compared
// and the run fails. Failures counts the failed listings below this root; the root is
// looked at again at the 1st, 2nd, 4th, 8th ... of them, so that a tree with many
// unreadable directories costs few looks at its root.
void CheckRootAfterFailure(Session& S, const TreeState& Tree, int64_t& Failures);

// At the end of a run that went through: a root whose path leads to another directory than
// the one read (moved away and replaced during the run, as a snapshot is rotated) makes the
// run one that did not complete, although everything was read from the directory that was
// there when it began. A root that is simply gone by now was compared as it was read.
void CheckRootsAtTheEnd(Session& S);

// Creates the work directory (WorkDirectory.h says how): $TMPDIR (or /tmp) + "/vantrel" + the
// first free number, private to the user. Sets Work, WorkDir and FreshStart. Returns an empty
// string on success, otherwise a message with the path and the system's reason; nothing is
// made elsewhere.
std::string CreateWorkDir(Session& S);
std::string CreateWorkDir(Session& S, const std::string& tempDir);

// Closes every open file, deletes the files the program writes there and removes the
// directory. Nothing else is deleted. Returns an empty string or the reason of a failure;
// either way the work directory is not reached any more.
std::string RemoveWorkDir(Session& S);

// A root path: the directory with exactly one "/" appended unless it already ends in one.
std::string MakeRootPath(const std::string& directory);

}  // namespace vantrel
