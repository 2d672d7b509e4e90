#pragma once

#include <cstdint>
#include <string>

#include "ErrorRecord.h"
#include "ReadProblem.h"

namespace vantrel {

// The two stretches of a run that a listener can show: reading both trees (the scans and
// the directory comparison), then comparing the files of the directory pairs.
enum class Phase { Reading, Comparing };

// How a run ended: it compared everything, a stop request ended it early, or a failure that
// makes the results meaningless (a root that cannot be read, an error file that cannot be
// written) ended it.
enum class RunEnd { Completed, Stopped, Failed };

// What a run found and how it ended, as FinishComparison sees it once every file is closed.
struct RunOutcome {
  RunEnd End = RunEnd::Completed;
  int32_t DirMissingCount = 0;
  int32_t FileMissingCount = 0;
  int32_t SizeErrorCount = 0;
  int32_t ContentErrorCount = 0;
  int32_t TimeErrorCount = 0;
  // Whether the run compared contents, and modification times.
  bool ComparedContents = false;
  bool ComparedTimes = false;
  // Entries that could not be read, the failure included.
  size_t ProblemCount = 0;
  // Entries left out by the exclusion patterns.
  int64_t ExcludedCount = 0;
  // For a failed run: the path (as the file system knows it) and the system's reason.
  std::string FailedPath;
  std::string FailureReason;

  int32_t Count(ErrorKind kind) const;
  // Whether the run compared records of this kind: the three always, the others by option.
  bool Compared(ErrorKind kind) const;
  bool AnyError() const {
    return DirMissingCount != 0 || FileMissingCount != 0 || SizeErrorCount != 0 ||
           ContentErrorCount != 0 || TimeErrorCount != 0;
  }
  bool operator==(const RunOutcome&) const = default;
};

// Everything the engine tells whoever runs it: the desktop program, the command line or a
// test. Nothing here knows about windows; each front end decides what a phase, a problem or
// a run's end means for it.
class RunListener {
 public:
  virtual ~RunListener() = default;

  // One yield to the event loop, at every step of every loop. Command handlers run inside it
  // and may change the session's flags; the engine re-reads StopRequested after every call.
  // progress is the run's Progress at this step. Returning true asks for a stop, as the Stop
  // command does (an interrupt of the command line, a test's stop at an exact step).
  virtual bool Yield(float progress) = 0;
  // A yield where the run waits for its threads (contents being compared), or for a read
  // that may take long: such yields come seldom, so a listener that looks at its clock only
  // every so many yields looks now.
  virtual bool YieldWhileWaiting(float progress) { return Yield(progress); }

  // Count yields in a row with nothing done between them (one for each ancestor of a
  // directory whose path is walked, say). Each is a stop point as a single yield is: the run
  // goes no further than the first that asks for a stop, or after which Stop (the session's
  // StopRequested, which a handler run inside a yield may set) holds. Returns true when a
  // yield asked for a stop. A listener whose yields only poll may answer all of them at once.
  virtual bool YieldRepeatedly(int64_t count, float progress, const bool& Stop) {
    for (int64_t k = 0; k < count; ++k) {
      if (Yield(progress)) return true;
      if (Stop) return false;
    }
    return false;
  }

  virtual void PhaseChanged(Phase /*phase*/) {}
  // Called once for every problem, as it is met.
  virtual void ProblemMet(const ReadProblem& /*problem*/) {}
  // The run is over and its error files are closed; called whether it completed, was
  // stopped or failed. A reset that the run's end calls for follows it.
  virtual void RunFinished(const RunOutcome& /*outcome*/) {}
  // The session is back in its idle state: nothing selected, no run.
  virtual void SessionReset() {}
};

}  // namespace vantrel
