#include "frmMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QTimer>
#include <utility>
#include <vector>

#include "CommandStates.h"
#include "ComparisonRun.h"
#include "DirectoryList.h"
#include "DisplayForms.h"
#include "ErrorFiles.h"
#include "ExclusionPatterns.h"
#include "ExclusionsDialog.h"
#include "FileSystem.h"
#include "FilterBar.h"
#include "FolderDropTarget.h"
#include "Fonts.h"
#include "ListingSaving.h"
#include "MainLayout.h"
#include "ObjectNames.h"
#include "RecordActions.h"
#include "RecordList.h"
#include "Report.h"
#include "ResultFilter.h"
#include "ResultView.h"
#include "RunResults.h"
#include "SettingsStore.h"
#include "StartArguments.h"
#include "StatusHints.h"
#include "Twips.h"
#include "frmAbout.h"
#include "frmContact.h"
#include "frmProgress.h"
#include "frmSelect.h"

using vantrel::RunState;

namespace {

namespace names = objectnames::mainwindow;

// Exclusion lines as the settings and the dialog hold them, parsed into the run's patterns.
vantrel::ExclusionPatterns ParsedPatterns(const QStringList& lines) {
  return vantrel::ExclusionPatterns(
      vantrel::ParsePatterns(QFile::encodeName(lines.join(QLatin1Char('\n'))).toStdString()));
}

// The checkable items of the Run menu that are each one flag of the run's options,
// remembered in the settings store under their keys.
struct RunChoice {
  QAction* MainControls::*Action;
  const char* Name;
  const char* Caption;
  const char* Key;
  bool vantrel::RunOptions::*Option;
};

const RunChoice kRunChoices[] = {
    {&MainControls::CompareTimes, names::kCompareTimes, QT_TR_NOOP("Compare Modification &Times"),
     "CompareTimes", &vantrel::RunOptions::CompareTimes},
    {&MainControls::CaseSensitive, names::kCaseSensitive, QT_TR_NOOP("Case-Sensitive File &Names"),
     "CaseSensitive", &vantrel::RunOptions::CaseSensitive},
    {&MainControls::UnicodeEquivalent, names::kUnicodeEquivalent,
     QT_TR_NOOP("&Unicode-Equivalent File Names"), "UnicodeEquivalent",
     &vantrel::RunOptions::UnicodeEquivalent},
};

}  // namespace

frmMain::frmMain(vantrel::FileSystem& fileSystem, QWidget* parent)
    : QMainWindow(parent), S(*this, fileSystem) {
  Terminate = [] {
    vantrel::FlushSettings();
    std::_Exit(0);
  };
  vantrel::PreferMetricCompatibleFaces();
  setObjectName(QString::fromLatin1(names::kWindow));
  setWindowTitle(QStringLiteral("Vantrel "));
  // The caption's trailing space belongs to the drawn title, not to what is spoken.
  setAccessibleName(windowTitle().trimmed());
  setWindowIcon(QIcon(QStringLiteral(":/pictures/app.svg")));

  controls_.Client = new QWidget(this);
  controls_.Client->setFont(MainWindowFont());
  setCentralWidget(controls_.Client);

  CreateActions();
  BuildMainControls(this, controls_);
  connect(controls_.FileMenu, &QMenu::aboutToShow, this, &frmMain::FillRecentMenu);
  hints_ = new StatusHints(controls_, this);
  drops_ = new FolderDropTarget(
      controls_.Dir1PathBox, controls_.Dir2PathBox,
      {[this] { return CanChooseDirectories(); },
       [this](int side, const std::string& directory) { ChooseDirectory(side, directory); },
       [this](const std::string& first, const std::string& second) {
         ChooseDirectories(first, second);
       }},
      this);
  records_ = std::make_unique<RecordActions>(S, controls_, this);
  filter_ = std::make_unique<ResultFilter>(S, controls_, *records_);
  listings_ = std::make_unique<ListingSaving>(this);
  connect(controls_.Filter, &FilterBar::Changed, this, &frmMain::FilterResults);
  // The user's keys move the keyboard out of the bar, so the hints follow it.
  connect(controls_.Filter, &FilterBar::Closed, this, [this] {
    FilterResults();
    GiveKeyboardToResults(Qt::ShortcutFocusReason);
  });
  connect(controls_.Filter, &FilterBar::LeaveAsked, this,
          [this] { GiveKeyboardToResults(Qt::ShortcutFocusReason); });
}

frmMain::~frmMain() = default;

QAction* frmMain::AddCommand(const char* name, const char* caption, void (frmMain::*command)()) {
  auto* action = new QAction(tr(caption), this);
  action->setObjectName(QString::fromLatin1(name));
  // The menus show captions only; the pictures are the toolbar's.
  action->setIconVisibleInMenu(false);
  connect(action, &QAction::triggered, this, command);
  return action;
}

// Each command is one action, shown in its menu and, for four of them, on the toolbar. The
// toolbar's Start is an action of its own: during a run it is disabled while the menu's
// Start stays enabled.
void frmMain::CreateActions() {
  controls_.NewSession =
      AddCommand(names::kNewSession, QT_TR_NOOP("&New Session"), &frmMain::NewSession);
  controls_.Select =
      AddCommand(names::kSelect, QT_TR_NOOP("Select &Directories"), &frmMain::SelectDirectories);
  controls_.Save = AddCommand(names::kSave, QT_TR_NOOP("&Save Results"), &frmMain::SaveResults);
  controls_.SaveListing =
      AddCommand(names::kSaveListing, QT_TR_NOOP("Save &Listing..."), &frmMain::SaveListing);
  controls_.Exit = AddCommand(names::kExit, QT_TR_NOOP("E&xit"), &frmMain::Exit);
  controls_.Start = AddCommand(names::kStart, QT_TR_NOOP("&Start"), &frmMain::StartResume);
  controls_.Stop = AddCommand(names::kStop, QT_TR_NOOP("S&top"), &frmMain::Stop);
  controls_.About = AddCommand(names::kAbout, QT_TR_NOOP("&About"), &frmMain::About);
  controls_.Contact =
      AddCommand(names::kContact, QT_TR_NOOP("&Contact Info"), &frmMain::ContactInfo);
  controls_.ToolbarStart =
      AddCommand(names::kToolbarStart, QT_TR_NOOP("Start"), &frmMain::StartResume);
  controls_.CompareAgain =
      AddCommand(names::kCompareAgain, QT_TR_NOOP("Compare &Again"), &frmMain::CompareAgain);
  controls_.Exclusions =
      AddCommand(names::kExclusions, QT_TR_NOOP("E&xclusions..."), &frmMain::EditExclusions);
  controls_.ShowNotRead = AddCommand(names::kShowNotRead, QT_TR_NOOP("Show Entries &Not Read"),
                                     &frmMain::ShowEntriesNotRead);
  controls_.FilterRecords =
      AddCommand(names::kFilterRecords, QT_TR_NOOP("&Filter Records"), &frmMain::OpenFilter);
  controls_.FollowLinks = new QAction(tr("&Follow Symbolic Links"), this);
  controls_.FollowLinks->setObjectName(QString::fromLatin1(names::kFollowLinks));
  controls_.FollowLinks->setCheckable(true);
  connect(controls_.FollowLinks, &QAction::toggled, this, &frmMain::SetFollowLinks);
  controls_.CompareContents = new QAction(tr("Compare &Contents"), this);
  controls_.CompareContents->setObjectName(QString::fromLatin1(names::kCompareContents));
  controls_.CompareContents->setCheckable(true);
  connect(controls_.CompareContents, &QAction::toggled, this, &frmMain::SetCompareContents);
  for (const RunChoice& choice : kRunChoices) {
    auto* action = new QAction(tr(choice.Caption), this);
    action->setObjectName(QString::fromLatin1(choice.Name));
    action->setCheckable(true);
    connect(action, &QAction::toggled, this, [this, &choice](bool on) {
      if (vantrel::InRun(vantrel::StateOf(S))) return;
      S.Options.*choice.Option = on;
      vantrel::SaveRunChoice(choice.Key, on);
      // Compare Modification Times has a result box of its own while it is checked.
      ShowOptionBoxes(controls_);
      Layout();
    });
    controls_.*choice.Action = action;
  }

  // The usual keys beside the access letters. F5 is Start and Resume while a session has not
  // finished and Compare Again once it has; the two are never available together.
  const std::pair<QAction*, QKeySequence> keys[] = {
      {controls_.NewSession, QKeySequence(Qt::CTRL | Qt::Key_N)},
      {controls_.Select, QKeySequence(Qt::CTRL | Qt::Key_O)},
      {controls_.Save, QKeySequence(Qt::CTRL | Qt::Key_S)},
      {controls_.Exit, QKeySequence(Qt::CTRL | Qt::Key_Q)},
      {controls_.Start, QKeySequence(Qt::Key_F5)},
      {controls_.CompareAgain, QKeySequence(Qt::Key_F5)},
      {controls_.About, QKeySequence(Qt::Key_F1)},
      {controls_.FilterRecords, QKeySequence(Qt::CTRL | Qt::Key_F)},
  };
  for (const auto& [action, key] : keys)
    action->setShortcut(key);

  struct OnToolbar {
    QAction* Action;
    const char* Caption;
    const char* ToolTip;
    const char* Picture;
  };
  const OnToolbar shown[] = {
      {controls_.Select, QT_TR_NOOP("Select Directories"),
       QT_TR_NOOP("Select the directories to compare"), ":/pictures/select.svg"},
      {controls_.Save, QT_TR_NOOP("Save"), QT_TR_NOOP("Save results"), ":/pictures/save.svg"},
      {controls_.ToolbarStart, QT_TR_NOOP("Start"), kStartToolTip, ":/pictures/start.svg"},
      {controls_.Stop, QT_TR_NOOP("Stop"), QT_TR_NOOP("Stop comparing directories"),
       ":/pictures/stop.svg"},
  };
  for (const OnToolbar& command : shown) {
    command.Action->setIconText(tr(command.Caption));
    command.Action->setToolTip(tr(command.ToolTip));
    command.Action->setIcon(QIcon(QString::fromLatin1(command.Picture)));
  }
}

QString frmMain::Load() {
  const std::string failed = vantrel::CreateWorkDir(S);
  if (!failed.empty()) return vantrel::DecodePath(failed);
  // The window manager keeps the window to its minimum size; the warning of a resize below
  // it is for one that does not.
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  firstPlacement_ = RestoreMainGeometry(this);

  PlaceFixedControls(controls_);

  const QColor face = palette().color(QPalette::Window);
  // The result boxes are read-only by nature.
  for (ResultView* box : {controls_.DirMissingBox, controls_.FileMissingBox, controls_.SizeErrorBox,
                          controls_.ContentErrorBox, controls_.TimeErrorBox}) {
    QPalette colours = box->palette();
    colours.setColor(QPalette::Base, face);
    box->setPalette(colours);
  }
  for (QLabel* label : {controls_.Dir1Label, controls_.Dir2Label}) {
    QPalette colours = label->palette();
    colours.setColor(QPalette::Window, face);
    label->setPalette(colours);
  }

  S.Options.FollowLinks = vantrel::ReadFollowLinks();
  {
    const QSignalBlocker quiet(controls_.FollowLinks);
    controls_.FollowLinks->setChecked(S.Options.FollowLinks);
  }
  S.Options.CompareContents = vantrel::ReadCompareContents();
  {
    const QSignalBlocker quiet(controls_.CompareContents);
    controls_.CompareContents->setChecked(S.Options.CompareContents);
  }
  for (const RunChoice& choice : kRunChoices) {
    S.Options.*choice.Option = vantrel::ReadRunChoice(choice.Key);
    const QSignalBlocker quiet(controls_.*choice.Action);
    (controls_.*choice.Action)->setChecked(S.Options.*choice.Option);
  }
  ShowOptionBoxes(controls_);
  S.Options.ExcludePatterns = ParsedPatterns(vantrel::ReadExclusions());

  loaded_ = true;
  vantrel::ResetSession(S);
  Layout();
  // The keyboard starts in the first result box, not in a path box that only shows a path.
  controls_.DirMissingBox->setFocus();
  return {};
}

void frmMain::Layout() {
  if (progress_ && vantrel::StateOf(S) == RunState::Running) progress_->raise();
  if (QLayout* own = layout()) own->activate();
  // A side chosen on its own waits in its box, in the same form, until the other one comes.
  const bool chosen = vantrel::StateOf(S) != RunState::Idle;
  auto shown = [chosen](const std::string& rootPath, const std::string& pending) {
    return chosen ? rootPath : (pending.empty() ? pending : vantrel::MakeRootPath(pending));
  };
  LayOutMainWindow(controls_, shown(S.Tree[0].RootPath, pendingDirectory_[0]),
                   shown(S.Tree[1].RootPath, pendingDirectory_[1]));
  ResizeWarningShown = false;
}

void frmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (loaded_) Layout();
  if (!event->spontaneous() && !shown_) {
    shown_ = true;
    // The frame the window manager puts around the window is known only once it has, a
    // moment after the first show; without one there is nothing more to fit.
    framePending_ = true;
    QTimer::singleShot(0, this, &frmMain::FitFrame);
    QTimer::singleShot(kFrameWait, this, [this] { framePending_ = false; });
  }
}

void frmMain::FitFrame() {
  if (!framePending_ || FrameMargins(this).isNull() || isMaximized() || isFullScreen()) return;
  framePending_ = false;
  if (firstPlacement_) {
    CentreOnScreen(this);
  } else {
    KeepOnScreen(this);
  }
}

void frmMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (!loaded_) return;
  FitFrame();
  if (!isMinimized()) {
    const bool tooSmall = BelowWarningSize(size());
    // The flag is raised before the box opens: resize events that arrive while it is up
    // must not open a second one.
    if (tooSmall && !ResizeWarningShown && !resizeBoxOpen_) {
      ResizeWarningShown = true;
      resizeBoxOpen_ = true;
      QMessageBox box(QMessageBox::Critical, tr("Resizing Error"), tr("Cannot be further resized"),
                      QMessageBox::Ok, this);
      box.exec();
      resizeBoxOpen_ = false;
    }
    if (width() * kTwipsPerPixel < kMinimumWidthTwips) resize(kMinimumWidth, height());
    if (height() * kTwipsPerPixel < kMinimumHeightTwips) resize(width(), kMinimumHeight);
  }
  Layout();
  if (progress_ && progress_->isVisible()) progress_->Centre();
}

void frmMain::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  FitFrame();
  if (progress_ && progress_->isVisible()) progress_->Centre();
}

void frmMain::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && progress_ &&
      vantrel::StateOf(S) == RunState::Running) {
    progress_->raise();
  }
}

void frmMain::closeEvent(QCloseEvent* event) {
  event->accept();
  if (closed_) return;
  closed_ = true;
  // A listing being written ends first, taking its unfinished file with it.
  listings_->Abandon();

  const std::string notRemoved = vantrel::RemoveWorkDir(S);
  if (!notRemoved.empty()) {
    QMessageBox::warning(this, QStringLiteral("Vantrel "), vantrel::DecodePath(notRemoved));
  }

  if (progress_) progress_->Unload();
  const QWidgetList windows = QApplication::topLevelWidgets();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    if (auto* dialog = qobject_cast<QDialog*>(*it); dialog && dialog->isVisible()) {
      dialog->reject();
    }
  }

  if (!(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))) {
    StoreMainGeometry(this);
  }

  // Unless a run has finished, one may be suspended below this handler and must never go on.
  if (vantrel::StateOf(S) != RunState::Finished) Terminate();
}

// Commands ------------------------------------------------------------------------------

void frmMain::NewSession() {
  if (vantrel::StateOf(S) == RunState::Idle) return;
  QMessageBox box(QMessageBox::Warning, tr("Warning"),
                  tr("This will end the current session.\n"
                     "Are you sure you want to end the current session?"),
                  QMessageBox::Yes | QMessageBox::No, this);
  box.setDefaultButton(QMessageBox::No);
  if (box.exec() != QMessageBox::Yes) return;
  Stop();
  vantrel::EndSession(S);
  Layout();
}

void frmMain::StartResume() {
  // After New Session in a pause the old run is still unwinding below; a new one must not
  // begin inside it.
  if (!vantrel::ResumeRun(S)) return;
  ShowRunState(tr("Working..."));
  RememberKeyboard();
  setEnabled(false);
  if (!progress_ || !progress_->Loaded()) {
    progress_.reset();
    progress_ = std::make_unique<frmProgress>(this, S);
    connect(progress_.get(), &frmProgress::PauseAsked, this, &frmMain::PauseRun);
  }
  progress_->show();
  // The keyboard goes with it, so that Esc pauses.
  progress_->activateWindow();
  ShowRunningCommands(controls_);
  if (vantrel::StateOf(S) != RunState::Ready || !OpenSides()) return;

  vantrel::StartNewRun(S);
  const QStringList said = sides_.End(S);
  Layout();
  // After New Session the results are gone already, and so is the interest in them; after
  // the window has closed there is nobody to tell.
  if (vantrel::StateOf(S) == RunState::Finished && !closed_) {
    ShowReadProblems(this, S.Result);
    ShowSideMessages(said);
  }
}

void frmMain::Stop() {
  vantrel::RequestStop(S);
  ShowRunState(tr("Idle"));
  ShowStoppingCommands(controls_);
}

void frmMain::SaveResults() {
  const std::string notBuilt = vantrel::BuildReport(S);
  if (!notBuilt.empty()) {
    ShowSaveError(notBuilt);
    return;
  }
  QFileDialog* dialog = controls_.SaveDialog;
  if (dialog->exec() != QDialog::Accepted) return;
  const QStringList chosen = dialog->selectedFiles();
  if (chosen.isEmpty()) return;
  // The lists take the report's place in the work directory, written by the writer of
  // vantrel-compare --format, and are moved as the report is.
  const qsizetype type = dialog->nameFilters().indexOf(dialog->selectedNameFilter());
  if (type == 1 || type == 2) {
    const std::string notWritten = vantrel::WriteRecordList(
        S, type == 1 ? vantrel::ListFormat::Tsv : vantrel::ListFormat::Json);
    if (!notWritten.empty()) {
      ShowSaveError(notWritten);
      return;
    }
  }
  const std::string notSaved =
      vantrel::MoveReport(S, QFile::encodeName(chosen.front()).toStdString());
  if (!notSaved.empty()) ShowSaveError(notSaved);
}

void frmMain::ShowSaveError(const std::string& message) {
  QMessageBox box(QMessageBox::Critical, tr("Save Results"), tr("The results could not be saved."),
                  QMessageBox::Ok, this);
  box.setInformativeText(vantrel::DecodePath(message));
  box.exec();
}

void frmMain::CompareAgain() {
  // Only after a run has finished: the pair is still chosen and no run is under way.
  if (vantrel::StateOf(S) != RunState::Finished) return;
  vantrel::RunAgain(S);
  // The commands as the Select command leaves them, so that the run has its running state.
  controls_.Save->setEnabled(false);
  controls_.Start->setEnabled(true);
  ShowCounts(nullptr);
  ShowOptionsInForce(controls_, nullptr);
  ClearResults(controls_);
  StartResume();
}

void frmMain::SetFollowLinks(bool follow) {
  if (vantrel::InRun(vantrel::StateOf(S))) return;
  S.Options.FollowLinks = follow;
  vantrel::SaveFollowLinks(follow);
}

void frmMain::SetCompareContents(bool compare) {
  if (vantrel::InRun(vantrel::StateOf(S))) return;
  S.Options.CompareContents = compare;
  vantrel::SaveCompareContents(compare);
  ShowOptionBoxes(controls_);
  Layout();
}

void frmMain::EditExclusions() {
  if (vantrel::InRun(vantrel::StateOf(S))) return;
  ExclusionsDialog dialog(this, vantrel::ReadExclusions());
  if (dialog.exec() != QDialog::Accepted) return;
  const QStringList patterns = dialog.Patterns();
  vantrel::SaveExclusions(patterns);
  S.Options.ExcludePatterns = ParsedPatterns(patterns);
}

void frmMain::Exit() {
  close();
}

void frmMain::About() {
  frmAbout dialog(this);
  dialog.exec();
}

void frmMain::ContactInfo() {
  frmContact dialog(this);
  dialog.exec();
}

void frmMain::OpenFilter() {
  if (vantrel::StateOf(S) != RunState::Finished) return;
  // Enter in the filter goes back to the box the user was in, while it shows records.
  if (auto* box = qobject_cast<ResultView*>(focusWidget())) keyboardBox_ = box;
  controls_.Filter->Open();
  Layout();
  // The records' paths are read from their stores once, now, rather than at the first key
  // typed: a million of them take a good part of a second.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  filter_->ReadPaths();
  QApplication::restoreOverrideCursor();
}

void frmMain::FilterResults() {
  const QString failure = filter_->Apply(vantrel::StateOf(S) == RunState::Finished || finishing_);
  if (!failure.isEmpty()) ShowMessage(vantrel::DecodePath(failure.toStdString()));
  Layout();
}

void frmMain::ShowEntriesNotRead() {
  if (vantrel::StateOf(S) != RunState::Finished) return;
  ShowReadProblems(this, S.Result);
}
