#include "GuiFrontend.h"

#include <QCoreApplication>

#include "DisplayForms.h"
#include "frmMain.h"
#include "frmProgress.h"

void GuiFrontend::Yield() {
  ++yields_;
  if (OnYield) OnYield(yields_);
  // A run yields tens of millions of times; the clock is read only every so many yields,
  // which are still far apart enough in time for the windows to answer within a frame.
  if (yields_ % kYieldsPerClockRead != 0) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - lastEvents_ < kEventInterval) return;
  lastEvents_ = now;
  QCoreApplication::processEvents();
}

void GuiFrontend::ShowReadingPhase() {
  if (frmProgress* progress = main_.ProgressWindow()) progress->ShowReadingPhase();
}

void GuiFrontend::ShowComparingPhase() {
  if (frmProgress* progress = main_.ProgressWindow()) progress->ShowComparingPhase();
}

void GuiFrontend::EnableMainWindow(bool giveFocus) {
  main_.EnableMainWindow(giveFocus);
}

void GuiFrontend::SetStatusText(int panel, const std::string& text) {
  main_.SetStatusText(panel, QString::fromStdString(text));
}

void GuiFrontend::UnloadProgressWindow() {
  main_.UnloadProgressWindow();
}

void GuiFrontend::SetBoxText(int box, const std::string& text) {
  main_.SetBoxText(box, vantrel::DecodePath(text));
}

void GuiFrontend::LoadBoxFromFile(int box, const std::string& path) {
  main_.LoadBoxFromFile(box, path);
}

void GuiFrontend::SetFinishedCommands(bool saveEnabled) {
  main_.SetFinishedCommands(saveEnabled);
}

void GuiFrontend::SetIdleCommands() {
  main_.SetIdleCommands();
}
