#pragma once

#include <cstdint>

class QString;

class QWidget;
struct MainControls;

namespace vantrel {
struct RunOutcome;
struct RunResult;
struct Session;
}  // namespace vantrel

// What a run found, as the main window shows it: the records of each kind in its result box,
// their numbers after the frames' captions, and the entries that could not be read.

// At the end of a run: each kind's error file, or the line saying that none of its kind was
// found; for a run that ended early, a line saying that none was found before it ended, and
// the run state panel says how it ended.
void ShowFinishedResults(const MainControls& controls, const vantrel::Session& S,
                         const vantrel::RunOutcome& outcome);
// In a pause: every kind's error file as it is so far.
void ShowResultsSoFar(const MainControls& controls, const vantrel::Session& S);
void ClearResults(const MainControls& controls);
// The number of records of each kind after each result frame's caption; nullptr clears and
// hides them. The window lays itself out again after a change, as the numbers' widths vary.
void ShowCounts(const MainControls& controls, const vantrel::RunOutcome* outcome);
// A kind's count as a caption shows it: "none", "1 error", "1,234 errors".
QString CountText(int32_t records);
// After a run made with options, which were in force, in the status bar beside the run's
// state, as the report's section lists them; nullptr, or a run without options, hides it.
void ShowOptionsInForce(const MainControls& controls, const vantrel::Session* S);
// The frames and boxes of the kinds that options add, shown while their option is checked
// and hidden otherwise, with their counts; the window then lays itself out again.
void ShowOptionBoxes(const MainControls& controls);
// The entries the last run could not read, in one box over window, with what that means for
// the results; nothing when there were none.
void ShowReadProblems(QWidget* window, const vantrel::RunResult& result);
