#pragma once

namespace vantrel {

struct Session;

// The Start command's run: opens the error files, scans both trees, compares them.
void RunComparison(Session& S);
// The directory comparison, then the files of the roots and of every matched directory.
void CompareTrees(Session& S);
// Closes the files, shows the results and sets the commands of the finished state.
void FinishComparison(Session& S);
// Back to the idle state: nothing selected, no run, every command in its idle state.
void ResetSession(Session& S);

}  // namespace vantrel
