// The main window's side of a run: what the run tells it as its listener, and what the
// commands and the run set in the window.
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <chrono>

#include "CommandStates.h"
#include "ComparisonRun.h"
#include "FilterBar.h"
#include "ResultView.h"
#include "RunResults.h"
#include "frmMain.h"
#include "frmProgress.h"

using vantrel::RunState;

// What the runs say -----------------------------------------------------------------------

bool frmMain::Yield(float /*progress*/) {
  ++yields_;
  if (OnYield) OnYield(yields_);
  // A run yields tens of millions of times; the clock is read only every so many yields,
  // which are still far apart enough in time for the windows to answer within a frame.
  if (yields_ % kYieldsPerClockRead != 0) return false;
  return ProcessEventsWhenDue();
}

bool frmMain::YieldWhileWaiting(float /*progress*/) {
  ++yields_;
  if (OnYield) OnYield(yields_);
  return ProcessEventsWhenDue();
}

bool frmMain::ProcessEventsWhenDue() {
  const auto now = std::chrono::steady_clock::now();
  if (now - lastEvents_ < kEventInterval) return false;
  lastEvents_ = now;
  QCoreApplication::processEvents();
  return false;
}

void frmMain::PhaseChanged(vantrel::Phase phase) {
  frmProgress* progress = ProgressWindow();
  if (progress == nullptr) return;
  if (phase == vantrel::Phase::Reading) {
    progress->ShowReadingPhase();
  } else {
    progress->ShowComparingPhase();
  }
}

void frmMain::RunFinished(const vantrel::RunOutcome& outcome) {
  ShowRunState(tr("Idle"));
  // The progress window goes first, so that the window manager hands the keyboard back to
  // this window rather than to whatever it finds when the active window disappears.
  UnloadProgressWindow();
  EnableMainWindow(true);
  ShowFinishedResults(controls_, S, outcome);
  ShowFinishedCommands(controls_, outcome);
  ShowCounts(&outcome);
  ShowOptionsInForce(controls_, &S);
  // A filter left open narrows the new results down as it did the last ones; the run ends
  // when this returns.
  if (controls_.Filter->Active()) {
    finishing_ = true;
    FilterResults();
    finishing_ = false;
  }
  GiveKeyboardToResults();
}

void frmMain::SessionReset() {
  EnableMainWindow(false);
  ShowIdleCommands(controls_);
  ShowMessage(tr("Welcome"));
  ShowRunState(tr("Idle"));
  ClearResults(controls_);
  controls_.Dir1PathBox->clear();
  controls_.Dir2PathBox->clear();
  ShowCounts(nullptr);
  ShowOptionsInForce(controls_, nullptr);
  controls_.Filter->Close();
  pendingDirectory_[0].clear();
  pendingDirectory_[1].clear();
}

void frmMain::PauseRun() {
  // Only one pause at a time: a click queued behind the first finds the window hidden. While
  // the sides are opened (ssh connecting) no run has begun yet, and there is nothing to hold.
  if (pausing_ || ProgressWindow() == nullptr || !S.RunActive) return;
  pausing_ = true;
  progress_->hide();
  EnableMainWindow(true);
  vantrel::BeginPause(S);
  ShowResultsSoFar(controls_, S);
  ShowPausedCommands(controls_);
  ShowRunState(tr("Idle"));
  controls_.PausedPanel->show();
  GiveKeyboardToResults();
  // Waiting blocks until an event comes rather than spinning; the progress window's timer
  // keeps ticking.
  while (vantrel::StateOf(S) == RunState::Paused)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  controls_.PausedPanel->hide();
  vantrel::EndPause(S);
  pausing_ = false;
}

// What the commands and the runs set in this window ---------------------------------------

void frmMain::EnableMainWindow(bool giveFocus) {
  setEnabled(true);
  if (giveFocus) activateWindow();
}

void frmMain::RememberKeyboard() {
  keyboardBox_ = qobject_cast<ResultView*>(focusWidget());
}

void frmMain::GiveKeyboardToResults(Qt::FocusReason reason) {
  // A box the filter has emptied shows no record either.
  auto showsRecords = [this](vantrel::ErrorKind kind) {
    return S.Result.Count(kind) != 0 && controls_.ResultBox(kind)->TextSize() != 0;
  };
  ResultView* box = keyboardBox_;
  if (box != nullptr && controls_.Filter->Active()) {
    for (vantrel::ErrorKind kind : vantrel::kAllErrorKinds) {
      if (box == controls_.ResultBox(kind) && !showsRecords(kind)) box = nullptr;
    }
  }
  for (vantrel::ErrorKind kind : vantrel::kAllErrorKinds) {
    if (box == nullptr && showsRecords(kind)) box = controls_.ResultBox(kind);
  }
  if (box == nullptr) box = controls_.DirMissingBox;
  box->setFocus(reason);
}

void frmMain::ShowMessage(const QString& text) {
  controls_.MessagePanel->setText(text);
}

void frmMain::ShowRunState(const QString& text) {
  controls_.RunStatePanel->setText(text);
}

void frmMain::ShowCounts(const vantrel::RunOutcome* outcome) {
  ::ShowCounts(controls_, outcome);
  Layout();
}

frmProgress* frmMain::ProgressWindow() const {
  return progress_ && progress_->Loaded() ? progress_.get() : nullptr;
}

void frmMain::UnloadProgressWindow() {
  if (!progress_) return;
  progress_->Unload();
  progress_.reset();
}
