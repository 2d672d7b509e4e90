#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "EntryTable.h"
#include "KeptFiles.h"
#include "MatchedDirList.h"
#include "OpenFiles.h"
#include "ReadProblem.h"
#include "RunListener.h"

namespace vantrel {

class FileSystem;
class RunListener;

// The process-wide state of a comparison session. Every procedure works on it under these
// names; command handlers set the flags and the running comparison polls them after every
// yield.
struct Session {
  Session(RunListener& listener, FileSystem& fileSystem) : Listener(listener), FS(fileSystem) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  std::string WorkDir;  // without a trailing "/"
  std::string CurrentPath1;
  std::string CurrentPath2;
  std::string RootPath1;  // always ending in "/"
  std::string RootPath2;
  EntryTable DirTable1;
  EntryTable DirTable2;
  int32_t DirCount1 = 0;
  int32_t DirCount2 = 0;
  int32_t FirstMarker1 = 0;
  int32_t FirstMarker2 = 0;
  EntryTable FileTable1;
  EntryTable FileTable2;
  int32_t FileCount1 = 0;
  int32_t FileCount2 = 0;
  // With the indices of both sides in the directory tables, under which the scans kept
  // their files.
  MatchedDirList MatchedDirs;
  KeptFiles KeptFiles1;
  KeptFiles KeptFiles2;
  bool DirsSelected = false;
  bool Proceed = false;
  bool ProgressVisible = false;
  bool StopRequested = false;
  bool FreshStart = false;
  bool RunActive = false;
  int32_t MatchedDirCount = 0;
  int32_t DirMissingCount = 0;
  int32_t FileMissingCount = 0;
  int32_t SizeErrorCount = 0;
  float Progress = 0.0f;

  // Beyond the session variables proper: who listens to the runs, the file system the run
  // reads, the open files, every problem of the current run in the order met, the failure
  // that ended it (if one did), and whether its walk over the matched directories ended.
  RunListener& Listener;
  FileSystem& FS;
  OpenFiles Files;
  std::vector<ReadProblem> ReadProblems;
  std::unordered_set<std::string> ProblemPaths;
  // Links below the roots are followed into what they lead to, instead of being files of
  // their own length. Set between runs, never during one.
  bool FollowLinks = false;
  // Patterns of entries left out of the comparison on both sides (Exclusions.h), and how
  // many entries the current run left out. Set between runs, never during one.
  std::vector<std::string> ExcludePatterns;
  int64_t ExcludedCount = 0;
  std::optional<ReadProblem> RunFailure;
  bool WalkEnded = false;
  // How the last finished run ended; what the report says about it. Completed until a run
  // has finished otherwise.
  RunEnd LastRunEnd = RunEnd::Completed;
};

// One yield to the event loop through the listener, which may ask for a stop.
void Yield(Session& S);

// Records a problem of the run (each path once) and tells the listener.
void NoteReadProblem(Session& S, const std::string& path, int error);
void NoteReadProblem(Session& S, const std::string& path, const std::string& reason);

// A failure that makes the rest of the run meaningless (a root that cannot be read, an error
// file that cannot be written): recorded as a problem, kept as the run's failure (the first
// one), and the run is stopped as Stop would.
void FailRun(Session& S, const std::string& path, int error);

// After a listing below Root failed: when Root itself cannot be listed any more (it
// vanished, say), nothing further can be compared and the run fails. Failures counts the
// failed listings below this root; the root is listed again at the 1st, 2nd, 4th, 8th ...
// of them, so that a tree with many unreadable directories costs few listings of its root.
void CheckRootAfterFailure(Session& S, const std::string& Root, int64_t& Failures);

// Creates the work directory: $TMPDIR (or /tmp) + "/vantrel" + the first free number,
// private to the user. Sets WorkDir and FreshStart. Returns an empty string on success,
// otherwise a message with the path and the system's reason; nothing is made elsewhere.
std::string CreateWorkDir(Session& S);
std::string CreateWorkDir(Session& S, const std::string& tempDir);

// The files the program writes in the work directory, and nothing else.
inline constexpr const char* kWorkFiles[] = {"1",         "2",         "3",       "1.records",
                                             "2.records", "3.records", "1.index", "2.index",
                                             "3.index",   "result.txt"};

// Closes every open file, deletes the files the program writes there and removes the
// directory. Nothing else is deleted. Returns an empty string or the reason of a failure.
std::string RemoveWorkDir(Session& S);

// A root path: the directory with exactly one "/" appended unless it already ends in one.
std::string MakeRootPath(const std::string& directory);

}  // namespace vantrel
