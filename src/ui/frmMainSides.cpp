// The main window's sides: the commands that choose the two directories (the dialog, the start
// arguments, a drop, the recent pairs), their opening for a run, and a side's listing saved.
#include <QDialog>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <string>
#include <vector>

#include "CommandStates.h"
#include "ComparisonRun.h"
#include "DisplayForms.h"
#include "ListingSaving.h"
#include "ObjectNames.h"
#include "RunSides.h"
#include "SettingsStore.h"
#include "StartArguments.h"
#include "frmMain.h"
#include "frmSelect.h"

using vantrel::RunState;

namespace names = objectnames::mainwindow;

// Two ways lead to a pair here: Accepted hands both of the dialog's directories to sides_, while
// any other result leaves the earlier choice as it was.
void frmMain::SelectDirectories() {
  {
    // The inner block destroys the dialog before ShowSelection runs.
    frmSelect dialog(this);
    // It opens at the side chosen on its own, or else at the last pair chosen.
    const std::vector<vantrel::DirectoryPair> recent = vantrel::ReadRecentPairs();
    const vantrel::DirectoryPair last = recent.empty() ? vantrel::DirectoryPair{} : recent.front();
    // Each side falls back separately: with "/a" pending for side 1 and a last pair of "/x" and
    // "/y", the dialog opens at "/a" and "/y". A side still empty here stays at the process's
    // working directory.
    dialog.StartAt(pendingDirectory_[0].empty() ? last.First : pendingDirectory_[0],
                   pendingDirectory_[1].empty() ? last.Second : pendingDirectory_[1]);
    if (dialog.exec() == QDialog::Accepted) {
      sides_.Choose(S, dialog.ChosenDirectory1(), dialog.ChosenDirectory2());
    }
  }
  // Runs after a cancel too, so it must cope with a session that is still idle.
  ShowSelection();
}

// Doesn't check the run state itself; ChooseDirectory and ChooseRecent ask CanChooseDirectories
// before they come here.
void frmMain::ChooseDirectories(const std::string& directory1, const std::string& directory2) {
  sides_.Choose(S, directory1, directory2);
  ShowSelection();
}

// One directory goes to side 1, and any count other than one or two chooses nothing. A Problem is
// shown instead of starting, even when Start was given.
void frmMain::TakeStartArguments(const StartArguments& given) {
  if (given.Directories.size() == 2) {
    ChooseDirectories(given.Directories[0], given.Directories[1]);
  } else if (given.Directories.size() == 1) {
    ChooseDirectory(1, given.Directories[0]);
  }
  show();
  if (!given.Problem.empty()) {
    QMessageBox::warning(this, QStringLiteral("Vantrel "),
                         QFile::decodeName(QByteArray::fromStdString(given.Problem)));
  } else if (given.Start && vantrel::StateOf(S) == RunState::Ready) {
    // From the event loop, so that the window is up before the run holds it.
    QTimer::singleShot(0, this, &frmMain::StartResume);
  }
}

bool frmMain::CanChooseDirectories() const {
  const RunState state = vantrel::StateOf(S);
  return state == RunState::Idle || state == RunState::Ready;
}

// Replaces one side and keeps the other. With "/a" and "/b" chosen, side 2 and "/c" give "/a" and
// "/c". From idle with nothing pending, "/a" for side 1 only waits until side 2 arrives. False
// means nothing was changed.
bool frmMain::ChooseDirectory(int side, const std::string& directory) {
  if (!CanChooseDirectories() || (side != 1 && side != 2)) return false;
  const bool chosen = vantrel::StateOf(S) != RunState::Idle;
  std::string first = chosen ? sides_.Operand(0) : pendingDirectory_[0];
  std::string second = chosen ? sides_.Operand(1) : pendingDirectory_[1];
  (side == 1 ? first : second) = directory;
  // The pending entries can be cleared first because first and second are copies.
  if (!first.empty() && !second.empty()) {
    pendingDirectory_[0].clear();
    pendingDirectory_[1].clear();
    ChooseDirectories(first, second);
  } else {
    pendingDirectory_[side - 1] = directory;
    Layout();
  }
  return true;
}

// Saves the operands as sides_ holds them, not as the caller passed them. An idle session only
// gets a new layout.
void frmMain::ShowSelection() {
  if (vantrel::StateOf(S) != RunState::Idle) {
    vantrel::SaveRecentPair({sides_.Operand(0), sides_.Operand(1)});
    EnableMainWindow(false);
    ShowReadyCommands(controls_);
  }
  Layout();
}

// True lets the run go on; false means the window has been put back for another choice.
bool frmMain::OpenSides() {
  QString failure;
  // Yielding lets other commands run while a side opens, so the state is read afresh after a
  // failure.
  const auto waiting = [this] {
    vantrel::YieldWhileWaiting(S);
    return S.StopRequested;
  };
  if (sides_.Open(S, waiting, failure)) return true;
  UnloadProgressWindow();
  EnableMainWindow(true);
  ShowRunState(tr("Idle"));
  // The commands as the Select command leaves them; New Session while a side was opened has
  // left the session idle.
  ShowIdleCommands(controls_);
  if (vantrel::StateOf(S) == RunState::Ready) ShowReadyCommands(controls_);
  Layout();
  // A failure without text ends quietly.
  if (!failure.isEmpty() && !closed_) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Vantrel "),
                    tr("The comparison cannot begin."), QMessageBox::Ok, this);
    box.setInformativeText(failure);
    box.exec();
  }
  return false;
}

void frmMain::ShowSideMessages(const QStringList& messages) {
  if (messages.isEmpty()) return;
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Vantrel "),
                  tr("The trees read from elsewhere said:"), QMessageBox::Ok, this);
  box.setInformativeText(messages.join(QLatin1Char('\n')));
  box.exec();
}

void frmMain::SaveListing() {
  if (vantrel::InRun(vantrel::StateOf(S))) return;
  const QString said = listings_->Run(S.Options);
  if (!said.isEmpty() && !closed_) ShowMessage(said);
}

// Rebuilt from the stored pairs on each call, so the item numbers match their present order.
void frmMain::FillRecentMenu() {
  controls_.RecentMenu->clear();
  const std::vector<vantrel::DirectoryPair> pairs = vantrel::ReadRecentPairs();
  for (int i = 0; i < static_cast<int>(pairs.size()); ++i) {
    // The number goes in first and both paths in one call, so a "%3" inside the first path isn't
    // replaced by the second.
    QAction* item = controls_.RecentMenu->addAction(
        tr("&%1  %2  with  %3")
            .arg(i + 1)
            .arg(vantrel::DecodePath(pairs[i].First), vantrel::DecodePath(pairs[i].Second)));
    item->setObjectName(QString::fromLatin1(names::kRecentPairPrefix) + QString::number(i + 1));
    // Captures the position, not the pair; ChooseRecent reads the list again and checks the range.
    connect(item, &QAction::triggered, this, [this, i] { ChooseRecent(i); });
  }
  controls_.RecentMenu->menuAction()->setEnabled(!pairs.empty() && CanChooseDirectories());
}

void frmMain::ChooseRecent(int index) {
  const std::vector<vantrel::DirectoryPair> pairs = vantrel::ReadRecentPairs();
  if (index < 0 || index >= static_cast<int>(pairs.size()) || !CanChooseDirectories()) return;
  // Both operands are checked before either is chosen, so a refusal leaves the current selection
  // untouched.
  for (const std::string& operand : {pairs[index].First, pairs[index].Second}) {
    const std::string refusal = SideRefusal(operand);
    if (!refusal.empty()) {
      QMessageBox::warning(this, QStringLiteral("Vantrel "), vantrel::DecodePath(refusal));
      return;
    }
  }
  ChooseDirectories(pairs[index].First, pairs[index].Second);
}
