#pragma once

#include <string>

namespace vantrel {

struct Session;

// The Start command's run: opens the error files, scans both trees, compares them.
void RunComparison(Session& S);
// The directory comparison, then the files of the roots and of every matched directory.
void CompareTrees(Session& S);
// Closes the files and tells the listener how the run ended; resets the session when New
// Session was confirmed during the run.
void FinishComparison(Session& S);
// Back to the idle state: nothing selected, no run.
void ResetSession(Session& S);

// The session's part of the commands that every front end shares. A front end changes the
// session's flags only through these, and learns the state they make from StateOf.

// What OK in the selection dialog stores: both directories as root paths, selected.
void ChooseRoots(Session& S, const std::string& Directory1, const std::string& Directory2);
// Begins a new run on the chosen roots and stays inside it until it has finished.
void StartNewRun(Session& S);
// Start / Resume: a pause is released, and a stop asked for is taken back, before Start
// begins a run in the ready state. Refused (false, nothing changes) while a run that New
// Session ended is still unwinding, since no run may begin inside it.
bool ResumeRun(Session& S);
// Stop: the run ends at its next stop check, a pause included.
void RequestStop(Session& S);
// New Session, confirmed, after Stop: the session is reset now, or by the run under way once
// it has finished.
void EndSession(Session& S);
// Compare Again, after a finished run: the same roots, ready for a new run.
void RunAgain(Session& S);
// A pause inside a yield of the run: the run waits for Proceed, and the error files are
// closed so that everything written so far can be read.
void BeginPause(Session& S);
// The end of a pause, before the run goes on: the error files are opened for appending.
void EndPause(Session& S);
// The progress window of the run has come up or gone.
void ProgressShown(Session& S, bool shown);

}  // namespace vantrel
