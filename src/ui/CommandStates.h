#pragma once

struct MainControls;

namespace vantrel {
struct RunOutcome;
}

// The enabled states and captions of the main window's commands at each point of a session.
// Each function sets only what changes at its point; File > New Session and Exit and the Help
// items are always available.

// The toolbar's Start button between runs, and while a run is under way (when it resumes).
inline constexpr char kStartToolTip[] = "Start comparing directories";
inline constexpr char kResumeToolTip[] = "Resume Comparing Directories";

// Nothing chosen: Select, Save Listing, and the run's options.
void ShowIdleCommands(const MainControls& controls);
// Both directories chosen: Start instead of Select.
void ShowReadyCommands(const MainControls& controls);
// A run under way: Start becomes Resume (on the menu only, for the pause), Stop is
// available, and the run's options, Compare Again and Save Listing are not.
void ShowRunningCommands(const MainControls& controls);
// A run paused: the toolbar's Resume as well.
void ShowPausedCommands(const MainControls& controls);
// A stop asked for: the toolbar's Resume no longer.
void ShowStoppingCommands(const MainControls& controls);
// A run finished, completed or not: Compare Again, Save Listing and the run's options; Save
// Results once its report says more than that nothing was found; Show Entries Not Read when
// some were.
void ShowFinishedCommands(const MainControls& controls, const vantrel::RunOutcome& outcome);
// Whether a finished run's report holds more than the three sections saying that nothing was
// found: a record, an entry not read, or the section of a run that did not complete.
bool ReportSaysMore(const vantrel::RunOutcome& outcome);
// Follow Symbolic Links, the other checkable options of the Run menu and Exclusions...,
// which hold for whole runs.
void SetRunOptionsEnabled(const MainControls& controls, bool enabled);
