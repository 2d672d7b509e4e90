/*
 * Sets which commands can be used, and what Start is called, as a session passes from idle through
 * ready, running, paused and stopping to finished. Nothing is remembered here: a control that a
 * function leaves alone keeps what an earlier call gave it, so the order of the calls matters.
 * Only the idle function puts the Start captions back.
 */
#include "CommandStates.h"

#include <QAction>

#include "MainControls.h"
#include "RunListener.h"

void ShowIdleCommands(const MainControls& c) {
  c.CompareAgain->setEnabled(false);
  c.ShowNotRead->setEnabled(false);
  c.FilterRecords->setEnabled(false);
  SetRunOptionsEnabled(c, true);
  c.Select->setEnabled(true);
  c.Save->setEnabled(false);
  c.SaveListing->setEnabled(true);
  c.Start->setEnabled(false);
  c.Start->setText(MainWindowText("&Start"));
  c.Stop->setEnabled(false);
  c.ToolbarStart->setEnabled(false);
  c.ToolbarStart->setIconText(MainWindowText("Start"));
  c.ToolbarStart->setToolTip(MainWindowText(kStartToolTip));
}

void ShowReadyCommands(const MainControls& c) {
  c.Start->setEnabled(true);
  c.Select->setEnabled(false);
  c.ToolbarStart->setEnabled(true);
}

void ShowRunningCommands(const MainControls& c) {
  // Only the caption changes: the item stays usable or not as the call before left it, usable
  // after ShowReadyCommands.
  c.Start->setText(MainWindowText("&Resume"));
  c.Stop->setEnabled(true);
  c.ToolbarStart->setEnabled(false);
  c.ToolbarStart->setIconText(MainWindowText("Resume"));
  c.ToolbarStart->setToolTip(MainWindowText(kResumeToolTip));
  c.CompareAgain->setEnabled(false);
  c.ShowNotRead->setEnabled(false);
  c.FilterRecords->setEnabled(false);
  c.SaveListing->setEnabled(false);
  SetRunOptionsEnabled(c, false);
}

void ShowPausedCommands(const MainControls& c) {
  c.ToolbarStart->setEnabled(true);
}

void ShowStoppingCommands(const MainControls& c) {
  c.ToolbarStart->setEnabled(false);
}

void ShowFinishedCommands(const MainControls& c, const vantrel::RunOutcome& outcome) {
  c.CompareAgain->setEnabled(true);
  SetRunOptionsEnabled(c, true);
  c.Start->setEnabled(false);
  c.Stop->setEnabled(false);
  c.Select->setEnabled(false);
  c.ToolbarStart->setEnabled(false);
  // Save is only turned on here; ShowIdleCommands turns it off.
  if (ReportSaysMore(outcome)) c.Save->setEnabled(true);
  c.SaveListing->setEnabled(true);
  c.ShowNotRead->setEnabled(outcome.ProblemCount != 0);
  c.FilterRecords->setEnabled(true);
}

// One reason is enough: a run that did not end as Completed counts even with no error and a
// ProblemCount of 0.
bool ReportSaysMore(const vantrel::RunOutcome& outcome) {
  return outcome.AnyError() || outcome.ProblemCount != 0 ||
         outcome.End != vantrel::RunEnd::Completed;
}

// The idle, running and finished states all switch the options through here, so they change
// together.
void SetRunOptionsEnabled(const MainControls& c, bool enabled) {
  c.FollowLinks->setEnabled(enabled);
  c.CompareContents->setEnabled(enabled);
  c.CompareTimes->setEnabled(enabled);
  c.CaseSensitive->setEnabled(enabled);
  c.UnicodeEquivalent->setEnabled(enabled);
  c.Exclusions->setEnabled(enabled);
}
