#include "frmMain.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "ComparisonRun.h"
#include "DirectoryList.h"
#include "DisplayForms.h"
#include "ErrorFiles.h"
#include "Exclusions.h"
#include "ExclusionsDialog.h"
#include "FileSystem.h"
#include "Fonts.h"
#include "Report.h"
#include "ResultView.h"
#include "SettingsStore.h"
#include "StartArguments.h"
#include "Twips.h"
#include "frmAbout.h"
#include "frmContact.h"
#include "frmProgress.h"
#include "frmSelect.h"

namespace {

// The window is never left smaller than 6150 x 6500 twips; below 6000 x 6450 the user is
// told so. In whole pixels the limits round up, so that a clamped size passes its own test.
constexpr int kMinimumWidth = (6150 + kTwipsPerPixel - 1) / kTwipsPerPixel;
constexpr int kMinimumHeight = (6500 + kTwipsPerPixel - 1) / kTwipsPerPixel;
constexpr int kWarningWidthTwips = 6000;
constexpr int kWarningHeightTwips = 6450;

constexpr int kToolBarHeight = 42;
constexpr int kStatusBarHeight = 17;
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 36;
constexpr int kSeparatorWidth = 8;

// The pointer ranges of the four buttons in twips, both ends included: pixel columns 8-97,
// 106-195, 204-293 and 302-391 of the toolbar.
struct HintRange {
  int From;
  int To;
  int Index;
};
constexpr HintRange kHintRanges[] = {
    {120, 1455, 2}, {1590, 2925, 4}, {3060, 4395, 6}, {4530, 5865, 8}};

const char* const kStartToolTip = QT_TRANSLATE_NOOP("frmMain", "Start comparing directories");
const char* const kResumeToolTip = QT_TRANSLATE_NOOP("frmMain", "Resume Comparing Directories");

QFont MainFont() {
  return vantrel::SansSerifFont(8.25, true);
}

QFont FrameFont() {
  return vantrel::SerifFont(14.25, true);
}

// Gives a control the position the layout computed. The arithmetic keeps fractions (a third
// of the client height), so each edge is rounded on its own and neighbours stay 10 apart.
QRectF Place(QWidget* control, double left, double top, double width, double height) {
  const int x = static_cast<int>(std::lround(left));
  const int y = static_cast<int>(std::lround(top));
  control->setGeometry(x, y, static_cast<int>(std::lround(left + width)) - x,
                       static_cast<int>(std::lround(top + height)) - y);
  return QRectF(left, top, width, height);
}

// Exclusion lines as the settings and the dialog hold them, parsed into the run's patterns.
std::vector<std::string> ParsedPatterns(const QStringList& lines) {
  return vantrel::ParsePatterns(QFile::encodeName(lines.join(QLatin1Char('\n'))).toStdString());
}

// The toolbar's face: the window's colour with an etched line along its lower edge.
class ToolBarFace : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, height() - 2, width(), height() - 2);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(0, height() - 1, width(), height() - 1);
  }
};

}  // namespace

frmMain::frmMain(vantrel::FileSystem& fileSystem, QWidget* parent)
    : QMainWindow(parent), S(*this, fileSystem) {
  Terminate = [] {
    vantrel::FlushSettings();
    std::_Exit(0);
  };
  vantrel::PreferMetricCompatibleFaces();
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(QStringLiteral("Vantrel "));
  setWindowIcon(QIcon(QStringLiteral(":/pictures/app.svg")));

  client_ = new QWidget(this);
  client_->setFont(MainFont());
  setCentralWidget(client_);

  CreateActions();
  CreateMenus();
  CreateToolBar();
  CreateBoxes();
  CreateStatusBar();

  saveDialog_ = new QFileDialog(this);
  saveDialog_->setObjectName(QStringLiteral("CommonDialog1"));
  saveDialog_->setAcceptMode(QFileDialog::AcceptSave);
  saveDialog_->setFileMode(QFileDialog::AnyFile);
  saveDialog_->setDefaultSuffix(QStringLiteral("txt"));
  saveDialog_->setNameFilter(tr("Text File (*.txt)"));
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
  newSessionAction_ = AddCommand("mnuFileNew", QT_TR_NOOP("&New Session"), &frmMain::NewSession);
  selectAction_ =
      AddCommand("mnuFileSelect", QT_TR_NOOP("Select &Directories"), &frmMain::SelectDirectories);
  saveAction_ = AddCommand("mnuFileSave", QT_TR_NOOP("&Save Results"), &frmMain::SaveResults);
  exitAction_ = AddCommand("mnuFileExit", QT_TR_NOOP("E&xit"), &frmMain::Exit);
  startAction_ = AddCommand("mnuRunStart", QT_TR_NOOP("&Start"), &frmMain::StartResume);
  stopAction_ = AddCommand("mnuRunStop", QT_TR_NOOP("S&top"), &frmMain::Stop);
  aboutAction_ = AddCommand("mnuHelpAbout", QT_TR_NOOP("&About"), &frmMain::About);
  contactAction_ = AddCommand("mnuHelpContact", QT_TR_NOOP("&Contact Info"), &frmMain::ContactInfo);
  startButtonAction_ = AddCommand("toolbarStart", QT_TR_NOOP("Start"), &frmMain::StartResume);
  compareAgainAction_ =
      AddCommand("mnuRunAgain", QT_TR_NOOP("Compare &Again"), &frmMain::CompareAgain);
  exclusionsAction_ =
      AddCommand("mnuRunExclusions", QT_TR_NOOP("E&xclusions..."), &frmMain::EditExclusions);
  followLinksAction_ = new QAction(tr("&Follow Symbolic Links"), this);
  followLinksAction_->setObjectName(QStringLiteral("mnuRunFollowLinks"));
  followLinksAction_->setCheckable(true);
  connect(followLinksAction_, &QAction::toggled, this, &frmMain::SetFollowLinks);

  // The usual keys beside the access letters. F5 is Start and Resume while a session has not
  // finished and Compare Again once it has; the two are never available together.
  const std::pair<QAction*, QKeySequence> keys[] = {
      {newSessionAction_, QKeySequence(Qt::CTRL | Qt::Key_N)},
      {selectAction_, QKeySequence(Qt::CTRL | Qt::Key_O)},
      {saveAction_, QKeySequence(Qt::CTRL | Qt::Key_S)},
      {exitAction_, QKeySequence(Qt::CTRL | Qt::Key_Q)},
      {startAction_, QKeySequence(Qt::Key_F5)},
      {compareAgainAction_, QKeySequence(Qt::Key_F5)},
      {aboutAction_, QKeySequence(Qt::Key_F1)},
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
      {selectAction_, QT_TR_NOOP("Select Directories"),
       QT_TR_NOOP("Select the directories to compare"), ":/pictures/select.svg"},
      {saveAction_, QT_TR_NOOP("Save"), QT_TR_NOOP("Save results"), ":/pictures/save.svg"},
      {startButtonAction_, QT_TR_NOOP("Start"), kStartToolTip, ":/pictures/start.svg"},
      {stopAction_, QT_TR_NOOP("Stop"), QT_TR_NOOP("Stop comparing directories"),
       ":/pictures/stop.svg"},
  };
  for (const OnToolbar& command : shown) {
    command.Action->setIconText(tr(command.Caption));
    command.Action->setToolTip(tr(command.ToolTip));
    command.Action->setIcon(QIcon(QString::fromLatin1(command.Picture)));
  }
}

void frmMain::CreateMenus() {
  auto addBar = [](QMenu* menu, const char* name) {
    menu->addSeparator()->setObjectName(QString::fromLatin1(name));
  };
  fileMenu_ = menuBar()->addMenu(tr("&File"));
  fileMenu_->setObjectName(QStringLiteral("mnufile"));
  fileMenu_->addAction(newSessionAction_);
  addBar(fileMenu_, "mnuFileBar3");
  fileMenu_->addAction(selectAction_);
  recentMenu_ = fileMenu_->addMenu(tr("&Recent"));
  recentMenu_->setObjectName(QStringLiteral("mnuFileRecent"));
  recentMenu_->menuAction()->setObjectName(QStringLiteral("mnuFileRecentItem"));
  connect(fileMenu_, &QMenu::aboutToShow, this, &frmMain::FillRecentMenu);
  addBar(fileMenu_, "mnuFileBar1");
  fileMenu_->addAction(saveAction_);
  addBar(fileMenu_, "mnuFileBar2");
  fileMenu_->addAction(exitAction_);

  runMenu_ = menuBar()->addMenu(tr("&Run"));
  runMenu_->setObjectName(QStringLiteral("mnuRun"));
  runMenu_->addAction(startAction_);
  runMenu_->addAction(stopAction_);
  runMenu_->addAction(compareAgainAction_);
  runMenu_->addSeparator()->setObjectName(QStringLiteral("mnuRunBar1"));
  runMenu_->addAction(followLinksAction_);
  runMenu_->addAction(exclusionsAction_);

  helpMenu_ = menuBar()->addMenu(tr("&Help"));
  helpMenu_->setObjectName(QStringLiteral("mnuHelp"));
  helpMenu_->addAction(aboutAction_);
  helpMenu_->addAction(contactAction_);
}

void frmMain::CreateToolBar() {
  toolBar_ = new ToolBarFace(client_);
  toolBar_->setObjectName(QStringLiteral("tbToolBar"));
  toolBar_->setAccessibleName(tr("Toolbar"));
  toolBar_->setMouseTracking(true);
  toolBar_->installEventFilter(this);
  // Captions in the regular weight of the window's font, so that "Select Directories" fits
  // the 90-pixel button under its picture.
  QFont captionFont = MainFont();
  captionFont.setBold(false);
  struct Button {
    QToolButton** Member;
    const char* Key;
    QAction* Action;
  };
  const Button buttons[] = {
      {&selectButton_, "Select", selectAction_},
      {&saveButton_, "Save", saveAction_},
      {&startButton_, "Start", startButtonAction_},
      {&stopButton_, "Stop", stopAction_},
  };
  int left = kSeparatorWidth;
  for (const Button& info : buttons) {
    auto* button = new QToolButton(toolBar_);
    button->setObjectName(QString::fromLatin1(info.Key));
    button->setDefaultAction(info.Action);
    button->setIconSize(QSize(16, 16));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFont(captionFont);
    button->setGeometry(left, (kToolBarHeight - kButtonHeight) / 2, kButtonWidth, kButtonHeight);
    button->setMouseTracking(true);
    button->installEventFilter(this);
    *info.Member = button;
    left += kButtonWidth + kSeparatorWidth;
  }
}

void frmMain::CreateStatusBar() {
  statusBar_ = new QStatusBar(client_);
  statusBar_->setObjectName(QStringLiteral("StatusBar1"));
  statusBar_->setSizeGripEnabled(true);
  auto addPanel = [this](const char* name, const char* spoken, int width) {
    auto* panel = new QLabel(statusBar_);
    panel->setObjectName(QString::fromLatin1(name));
    // The panel's text is what a screen reader reads; the description says which panel.
    panel->setAccessibleDescription(tr(spoken));
    panel->setFixedWidth(width);
    panel->setContentsMargins(3, 0, 3, 0);
    statusBar_->addWidget(panel);
    return panel;
  };
  messagePanel_ = addPanel("Panel1", QT_TR_NOOP("Status message"), 300);
  runStatePanel_ = addPanel("Panel2", QT_TR_NOOP("Run state"), 100);
}

void frmMain::CreateBoxes() {
  struct FrameInfo {
    QGroupBox** Frame;
    const char* Name;
    const char* Caption;
    const char* ToolTip;
  };
  const FrameInfo frames[] = {
      {&selectedDirsFrame_, "Frame4", QT_TR_NOOP("Selected Directories"),
       QT_TR_NOOP("Selected Directories")},
      {&dirMissingFrame_, "Frame1", QT_TR_NOOP("Directory Missing  Errors"),
       QT_TR_NOOP("Directory Missing Errors")},
      {&fileMissingFrame_, "Frame2", QT_TR_NOOP("File Missing Errors"),
       QT_TR_NOOP("File Missing Errors")},
      {&sizeErrorFrame_, "Frame3", QT_TR_NOOP("File Size Errors"), QT_TR_NOOP("File Size Errors")},
  };
  for (const FrameInfo& info : frames) {
    auto* frame = new QGroupBox(tr(info.Caption), client_);
    frame->setObjectName(QString::fromLatin1(info.Name));
    frame->setFont(FrameFont());
    frame->setToolTip(tr(info.ToolTip));
    frame->setMouseTracking(true);
    frame->installEventFilter(this);
    *info.Frame = frame;
  }

  QGroupBox* const resultFrames[] = {dirMissingFrame_, fileMissingFrame_, sizeErrorFrame_};
  for (int i = 0; i < 3; ++i) {
    auto* count = new QLabel(client_);
    count->setObjectName(QStringLiteral("Count%1").arg(i + 1));
    count->setFont(MainFont());
    count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    count->setAccessibleDescription(resultFrames[i]->toolTip());
    // It stands on the frame's top line, which it hides, as the caption does.
    count->setAutoFillBackground(true);
    count->setContentsMargins(4, 0, 4, 0);
    count->hide();
    countLabels_[i] = count;
  }

  const QFont labelFont = vantrel::SansSerifFont(8.5, true);
  auto makeLabel = [&](const char* name, const char* text) {
    auto* label = new QLabel(tr(text), client_);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(labelFont);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
  };
  dir1Label_ = makeLabel("Text4", QT_TR_NOOP("Directory #1"));
  dir2Label_ = makeLabel("Text5", QT_TR_NOOP("Directory #2"));

  auto makePathBox = [&](const char* name, QLabel* label) {
    auto* box = new QLineEdit(client_);
    box->setObjectName(QString::fromLatin1(name));
    box->setReadOnly(true);
    // Only a click takes the keyboard here; Tab and a re-enabled window go to the results.
    box->setFocusPolicy(Qt::ClickFocus);
    box->setAccessibleName(label->text());
    box->setMouseTracking(true);
    box->installEventFilter(this);
    box->setAcceptDrops(true);
    label->setBuddy(box);
    return box;
  };
  dir1PathBox_ = makePathBox("Text6", dir1Label_);
  dir2PathBox_ = makePathBox("Text7", dir2Label_);

  auto makeResultBox = [&](const char* name, QGroupBox* frame) {
    auto* box = new ResultView(client_);
    box->setObjectName(QString::fromLatin1(name));
    box->setAccessibleName(frame->toolTip());
    box->viewport()->setMouseTracking(true);
    box->viewport()->installEventFilter(this);
    box->setMouseTracking(true);
    box->installEventFilter(this);
    return box;
  };
  dirMissingBox_ = makeResultBox("Text1", dirMissingFrame_);
  fileMissingBox_ = makeResultBox("Text2", fileMissingFrame_);
  sizeErrorBox_ = makeResultBox("Text3", sizeErrorFrame_);
  for (vantrel::ErrorKind kind : vantrel::kErrorKinds)
    ConnectRecordActions(ResultBox(kind), kind);
}

QString frmMain::Load() {
  const std::string failed = vantrel::CreateWorkDir(S);
  if (!failed.empty()) return vantrel::DecodePath(failed);
  S.FreshStart = true;
  RestoreGeometry();

  const QRectF frame4 = Place(selectedDirsFrame_, 15, 45, client_->width() - 30, 70);
  Place(dir1Label_, frame4.left() + 10, frame4.top() + 27, 80, 20);
  Place(dir2Label_, frame4.left() + 10, frame4.top() + 48, 80, 20);

  const QColor face = palette().color(QPalette::Window);
  // The result boxes are read-only by nature.
  for (ResultView* box : {dirMissingBox_, fileMissingBox_, sizeErrorBox_}) {
    QPalette colours = box->palette();
    colours.setColor(QPalette::Base, face);
    box->setPalette(colours);
  }
  for (QLabel* label : {dir1Label_, dir2Label_}) {
    QPalette colours = label->palette();
    colours.setColor(QPalette::Window, face);
    label->setPalette(colours);
  }

  S.FollowLinks = vantrel::ReadFollowLinks();
  {
    const QSignalBlocker quiet(followLinksAction_);
    followLinksAction_->setChecked(S.FollowLinks);
  }
  S.ExcludePatterns = ParsedPatterns(vantrel::ReadExclusions());

  loaded_ = true;
  vantrel::ResetSession(S);
  Layout();
  // The keyboard starts in the first result box, not in a path box that only shows a path.
  dirMissingBox_->setFocus();
  return {};
}

void frmMain::RestoreGeometry() {
  const vantrel::MainGeometry stored = vantrel::ReadMainGeometry();
  auto pixels = [](double twips) { return static_cast<int>(std::lround(twips / kTwipsPerPixel)); };
  // Positions and sizes are those of the window itself; the decoration around it belongs to
  // the window manager and is not counted, so a stored size comes back unchanged.
  move(pixels(stored.Left), pixels(stored.Top));
  int width = pixels(stored.Width);
  int height = pixels(stored.Height);
  if (width * kTwipsPerPixel < 6150) width = kMinimumWidth;
  if (height * kTwipsPerPixel < 6500) height = kMinimumHeight;
  resize(width, height);
  KeepOnScreen();
}

// A stored geometry may come from a larger screen or another scale factor: the window is
// made to fit the screen it opens on, but never below its minimum size.
void frmMain::KeepOnScreen() {
  QScreen* screen = QGuiApplication::screenAt(geometry().center());
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  const int width = std::max(kMinimumWidth, std::min(this->width(), area.width()));
  const int height = std::max(kMinimumHeight, std::min(this->height(), area.height()));
  const int left = std::max(area.left(), std::min(x(), area.right() + 1 - width));
  const int top = std::max(area.top(), std::min(y(), area.bottom() + 1 - height));
  resize(width, height);
  move(left, top);
}

void frmMain::SaveGeometry() {
  vantrel::SaveMainGeometry(x() * kTwipsPerPixel, y() * kTwipsPerPixel, width() * kTwipsPerPixel,
                            height() * kTwipsPerPixel);
}

void frmMain::Layout() {
  if (S.ProgressVisible && progress_) progress_->raise();
  if (QLayout* own = layout()) own->activate();
  const double clientWidth = client_->width();
  const double clientHeight = client_->height();
  Place(toolBar_, 0, 0, clientWidth, kToolBarHeight);
  Place(statusBar_, 0, clientHeight - kStatusBarHeight, clientWidth, kStatusBarHeight);

  const QRectF frame4 = Place(selectedDirsFrame_, 15, 45, clientWidth - 30, 70);
  auto placePath = [&](QLineEdit* box, double top, const std::string& rootPath,
                       const std::string& pending) {
    const QRectF area = Place(box, frame4.left() + 100, top, frame4.width() - 120, 20);
    // A side chosen on its own waits in its box, in the same form, until the other one comes.
    const std::string& shownPath =
        S.DirsSelected ? rootPath : (pending.empty() ? pending : vantrel::MakeRootPath(pending));
    if (!shownPath.empty()) {
      const QString shown = vantrel::PathDisplayForm(vantrel::DecodePath(shownPath), area.width());
      box->setText(shown);
      box->setToolTip(shown);
      box->setCursorPosition(0);
    } else {
      box->setText(QString());
    }
  };
  placePath(dir1PathBox_, frame4.top() + 25, S.RootPath1, pendingDirectory_[0]);
  placePath(dir2PathBox_, frame4.top() + 45, S.RootPath2, pendingDirectory_[1]);

  const QRectF frame1 =
      Place(dirMissingFrame_, 15, 125, clientWidth - 30, (clientHeight - 170) / 3);
  Place(dirMissingBox_, frame1.left() + 10, frame1.top() + 30, frame1.width() - 20,
        frame1.height() - 40);
  const QRectF frame2 = Place(fileMissingFrame_, frame1.left(), frame1.top() + frame1.height() + 10,
                              frame1.width(), frame1.height());
  Place(fileMissingBox_, frame2.left() + 10, frame2.top() + 30, frame2.width() - 20,
        frame2.height() - 40);
  const QRectF frame3 =
      Place(sizeErrorFrame_, frame1.left(), frame1.top() + 2 * frame1.height() + 20, frame1.width(),
            frame1.height());
  Place(sizeErrorBox_, frame3.left() + 10, frame3.top() + 30, frame3.width() - 20,
        frame3.height() - 40);
  for (int i = 0; i < 3; ++i) {
    const QRectF frame = i == 0 ? frame1 : i == 1 ? frame2 : frame3;
    QLabel* count = countLabels_[i];
    const int width = count->sizeHint().width();
    count->setGeometry(static_cast<int>(std::lround(frame.right())) - 10 - width,
                       static_cast<int>(std::lround(frame.top())), width, 24);
    count->raise();
  }

  ResizeWarningShown = false;
}

void frmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (loaded_) Layout();
}

void frmMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (!loaded_) return;
  if (!isMinimized()) {
    const bool tooSmall = width() * kTwipsPerPixel < kWarningWidthTwips ||
                          height() * kTwipsPerPixel < kWarningHeightTwips;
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
    if (width() * kTwipsPerPixel < 6150) resize(kMinimumWidth, height());
    if (height() * kTwipsPerPixel < 6500) resize(width(), kMinimumHeight);
  }
  Layout();
  if (progress_ && progress_->isVisible()) progress_->Centre();
}

void frmMain::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  if (progress_ && progress_->isVisible()) progress_->Centre();
}

void frmMain::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && S.ProgressVisible &&
      progress_) {
    progress_->raise();
  }
}

void frmMain::closeEvent(QCloseEvent* event) {
  event->accept();
  if (closed_) return;
  closed_ = true;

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
    SaveGeometry();
  }

  // Progress is exactly 500 only after a run has finished; otherwise a run may be suspended
  // below this handler and must never go on.
  if (S.Progress != 500.0f) Terminate();
}

// Commands ------------------------------------------------------------------------------

void frmMain::NewSession() {
  if (!S.DirsSelected) return;
  QMessageBox box(QMessageBox::Warning, tr("Warning"),
                  tr("This will end the current session.\n"
                     "Are you sure you want to end the current session?"),
                  QMessageBox::Yes | QMessageBox::No, this);
  box.setDefaultButton(QMessageBox::No);
  if (box.exec() != QMessageBox::Yes) return;
  S.FreshStart = true;
  Stop();
  if (!S.RunActive) vantrel::ResetSession(S);
  S.Proceed = true;
  Layout();
}

void frmMain::SelectDirectories() {
  {
    frmSelect dialog(this);
    // It opens at the side chosen on its own, or else at the last pair chosen.
    const std::vector<vantrel::DirectoryPair> recent = vantrel::ReadRecentPairs();
    const vantrel::DirectoryPair last = recent.empty() ? vantrel::DirectoryPair{} : recent.front();
    dialog.StartAt(pendingDirectory_[0].empty() ? last.First : pendingDirectory_[0],
                   pendingDirectory_[1].empty() ? last.Second : pendingDirectory_[1]);
    if (dialog.exec() == QDialog::Accepted) {
      vantrel::ChooseRoots(S, dialog.ChosenDirectory1(), dialog.ChosenDirectory2());
    }
  }
  ShowSelection();
}

void frmMain::ChooseDirectories(const std::string& directory1, const std::string& directory2) {
  vantrel::ChooseRoots(S, directory1, directory2);
  ShowSelection();
}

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
  } else if (given.Start && S.DirsSelected) {
    // From the event loop, so that the window is up before the run holds it.
    QTimer::singleShot(0, this, &frmMain::StartResume);
  }
}

bool frmMain::CanChooseDirectories() const {
  return S.FreshStart && !S.RunActive;
}

bool frmMain::ChooseDirectory(int side, const std::string& directory) {
  if (!CanChooseDirectories() || (side != 1 && side != 2)) return false;
  std::string first = S.DirsSelected ? S.RootPath1 : pendingDirectory_[0];
  std::string second = S.DirsSelected ? S.RootPath2 : pendingDirectory_[1];
  (side == 1 ? first : second) = directory;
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

void frmMain::ShowSelection() {
  if (S.DirsSelected) {
    vantrel::SaveRecentPair({S.RootPath1, S.RootPath2});
    EnableMainWindow(false);
    startAction_->setEnabled(true);
    selectAction_->setEnabled(false);
    startButtonAction_->setEnabled(true);
  }
  Layout();
}

void frmMain::StartResume() {
  // After New Session in a pause the old run is still unwinding below; a new one must not
  // begin inside it.
  if (S.FreshStart && S.RunActive) return;
  ShowRunState(tr("Working..."));
  S.Proceed = true;
  S.StopRequested = false;
  setEnabled(false);
  if (!progress_ || !progress_->Loaded()) {
    progress_.reset();
    progress_ = std::make_unique<frmProgress>(this, S);
    connect(progress_.get(), &frmProgress::PauseAsked, this, &frmMain::PauseRun);
  }
  progress_->show();
  // The keyboard goes with it, so that Esc pauses.
  progress_->activateWindow();
  S.ProgressVisible = true;
  startAction_->setText(tr("&Resume"));
  stopAction_->setEnabled(true);
  startButtonAction_->setEnabled(false);
  startButtonAction_->setIconText(tr("Resume"));
  startButtonAction_->setToolTip(tr(kResumeToolTip));
  compareAgainAction_->setEnabled(false);
  SetRunOptionsEnabled(false);
  if (!S.FreshStart) return;

  vantrel::StartNewRun(S);
  Layout();
  // After New Session the results are gone already, and so is the interest in them; after
  // the window has closed there is nobody to tell.
  if (!S.FreshStart && !closed_) ShowReadProblems();
}

void frmMain::Stop() {
  S.ProgressVisible = false;
  ShowRunState(tr("Idle"));
  S.StopRequested = true;
  S.Proceed = true;
  startButtonAction_->setEnabled(false);
}

void frmMain::SaveResults() {
  const std::string notBuilt = vantrel::BuildReport(S);
  if (!notBuilt.empty()) {
    ShowSaveError(notBuilt);
    return;
  }
  if (saveDialog_->exec() != QDialog::Accepted) return;
  const QStringList chosen = saveDialog_->selectedFiles();
  if (chosen.isEmpty()) return;
  const std::string notSaved =
      vantrel::SaveReport(S, QFile::encodeName(chosen.front()).toStdString());
  if (!notSaved.empty()) ShowSaveError(notSaved);
}

void frmMain::ShowSaveError(const std::string& message) {
  QMessageBox box(QMessageBox::Critical, tr("Save Results"), tr("The results could not be saved."),
                  QMessageBox::Ok, this);
  box.setInformativeText(vantrel::DecodePath(message));
  box.exec();
}

void frmMain::ShowReadProblems() {
  const auto count = static_cast<qsizetype>(S.ReadProblems.size());
  if (count == 0) return;
  QString details;
  for (const vantrel::ReadProblem& problem : S.ReadProblems) {
    details += vantrel::DecodePath(problem.Path) + QStringLiteral(": ") +
               QString::fromStdString(problem.Reason) + QLatin1Char('\n');
  }
  const QString text = count == 1
                           ? tr("1 entry could not be read and was not compared.")
                           : tr("%1 entries could not be read and were not compared.").arg(count);
  QMessageBox box(QMessageBox::Warning, tr("Entries Not Read"), text, QMessageBox::Ok, this);
  // After a failure that ended the run (a root that cannot be read, say), or a stop, the
  // results do not cover everything else.
  const QString coverage =
      S.LastRunEnd == vantrel::RunEnd::Completed
          ? tr("The results cover everything else. Show Details lists each entry with the reason.")
      : S.LastRunEnd == vantrel::RunEnd::Stopped
          ? tr("The comparison was stopped, so the results are not complete. Show Details lists "
               "each entry with the reason.")
          : tr("The comparison could not go on, so the results are not complete. Show Details "
               "lists each entry with the reason.");
  box.setInformativeText(coverage);
  box.setDetailedText(details);
  box.exec();
}

void frmMain::CompareAgain() {
  // Only after a run has finished: the pair is still chosen and no run is under way.
  if (!S.DirsSelected || S.RunActive || S.FreshStart) return;
  S.FreshStart = true;
  // The commands as the Select command leaves them, so that the run has its running state.
  saveAction_->setEnabled(false);
  startAction_->setEnabled(true);
  ShowCounts(nullptr);
  for (ResultView* box : {dirMissingBox_, fileMissingBox_, sizeErrorBox_})
    box->setPlainText(QString());
  StartResume();
}

void frmMain::SetFollowLinks(bool follow) {
  if (S.RunActive) return;
  S.FollowLinks = follow;
  vantrel::SaveFollowLinks(follow);
}

void frmMain::EditExclusions() {
  if (S.RunActive) return;
  ExclusionsDialog dialog(this, vantrel::ReadExclusions());
  if (dialog.exec() != QDialog::Accepted) return;
  const QStringList patterns = dialog.Patterns();
  vantrel::SaveExclusions(patterns);
  S.ExcludePatterns = ParsedPatterns(patterns);
}

void frmMain::FillRecentMenu() {
  recentMenu_->clear();
  const std::vector<vantrel::DirectoryPair> pairs = vantrel::ReadRecentPairs();
  for (int i = 0; i < static_cast<int>(pairs.size()); ++i) {
    QAction* item = recentMenu_->addAction(
        tr("&%1  %2  with  %3")
            .arg(i + 1)
            .arg(vantrel::DecodePath(pairs[i].First), vantrel::DecodePath(pairs[i].Second)));
    item->setObjectName(QStringLiteral("mnuFileRecent%1").arg(i + 1));
    connect(item, &QAction::triggered, this, [this, i] { ChooseRecent(i); });
  }
  recentMenu_->menuAction()->setEnabled(!pairs.empty() && CanChooseDirectories());
}

void frmMain::ChooseRecent(int index) {
  const std::vector<vantrel::DirectoryPair> pairs = vantrel::ReadRecentPairs();
  if (index < 0 || index >= static_cast<int>(pairs.size()) || !CanChooseDirectories()) return;
  for (const std::string& directory : {pairs[index].First, pairs[index].Second}) {
    const int error = DirectoryError(directory.c_str());
    if (error != 0) {
      QMessageBox::warning(this, QStringLiteral("Vantrel "),
                           vantrel::DecodePath(directory + ": " + vantrel::ErrorText(error)));
      return;
    }
  }
  ChooseDirectories(pairs[index].First, pairs[index].Second);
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

// What the runs say -----------------------------------------------------------------------

bool frmMain::Yield(float /*progress*/) {
  ++yields_;
  if (OnYield) OnYield(yields_);
  // A run yields tens of millions of times; the clock is read only every so many yields,
  // which are still far apart enough in time for the windows to answer within a frame.
  if (yields_ % kYieldsPerClockRead != 0) return false;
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
  EnableMainWindow(true);
  UnloadProgressWindow();
  // A box shows its error file only when its kind found something, so an empty file is
  // never loaded.
  using vantrel::ErrorKind;
  struct NothingFound {
    ErrorKind Kind;
    const char* Text;
  };
  constexpr NothingFound boxes[] = {
      {ErrorKind::FileSize, QT_TR_NOOP("NO FILE SIZE ERRORS FOUND")},
      {ErrorKind::DirectoryMissing, QT_TR_NOOP("NO DIRECTORY MISSING ERRORS FOUND")},
      {ErrorKind::FileMissing, QT_TR_NOOP("NO FILE MISSING ERRORS FOUND")},
  };
  for (const NothingFound& box : boxes) {
    if (outcome.Count(box.Kind) != 0) {
      ResultBox(box.Kind)->LoadErrorFile(vantrel::ErrorFilePath(S, box.Kind));
    } else {
      ResultBox(box.Kind)->setPlainText(tr(box.Text));
    }
  }
  SetFinishedCommands(outcome.AnyError());
  if (outcome.End != vantrel::RunEnd::Completed) ShowRunNotComplete(outcome);
  ShowCounts(&outcome);
}

void frmMain::ShowRunNotComplete(const vantrel::RunOutcome& outcome) {
  const bool stopped = outcome.End == vantrel::RunEnd::Stopped;
  // Whole sentences, so that a translation can order each as its language needs.
  using vantrel::ErrorKind;
  const std::pair<ErrorKind, QString> nothingFound[] = {
      {ErrorKind::DirectoryMissing,
       stopped ? tr("No directories missing were found before the comparison was stopped.")
               : tr("No directories missing were found before the comparison ended early.")},
      {ErrorKind::FileMissing,
       stopped ? tr("No files missing were found before the comparison was stopped.")
               : tr("No files missing were found before the comparison ended early.")},
      {ErrorKind::FileSize,
       stopped ? tr("No files of different size were found before the comparison was stopped.")
               : tr("No files of different size were found before the comparison ended early.")},
  };
  for (const auto& [kind, text] : nothingFound) {
    if (outcome.Count(kind) == 0) ResultBox(kind)->setPlainText(text);
  }
  ShowRunState(stopped ? tr("Stopped") : tr("Not complete"));
}

void frmMain::SessionReset() {
  EnableMainWindow(false);
  SetIdleCommands();
  ShowMessage(tr("Welcome"));
  ShowRunState(tr("Idle"));
  for (ResultView* box : {dirMissingBox_, fileMissingBox_, sizeErrorBox_})
    box->setPlainText(QString());
  dir1PathBox_->clear();
  dir2PathBox_->clear();
  ShowCounts(nullptr);
  pendingDirectory_[0].clear();
  pendingDirectory_[1].clear();
}

void frmMain::PauseRun() {
  // Only one pause at a time: a click queued behind the first finds the window hidden.
  if (pausing_ || ProgressWindow() == nullptr) return;
  pausing_ = true;
  EnableMainWindow(true);
  progress_->hide();
  vantrel::BeginPause(S);
  for (vantrel::ErrorKind kind : vantrel::kErrorKinds) {
    ResultBox(kind)->LoadErrorFile(vantrel::ErrorFilePath(S, kind));
  }
  startButtonAction_->setEnabled(true);
  ShowRunState(tr("Idle"));
  // Waiting blocks until an event comes rather than spinning; the progress window's timer
  // keeps ticking.
  while (!S.Proceed)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  vantrel::EndPause(S);
  pausing_ = false;
}

// Record actions -------------------------------------------------------------------------

std::function<bool(const QUrl&)> frmMain::OpenFolder = [](const QUrl& folder) {
  return QDesktopServices::openUrl(folder);
};

void frmMain::ConnectRecordActions(ResultView* box, vantrel::ErrorKind kind) {
  box->AddLineActions = [this, kind](QMenu& menu, qsizetype line) {
    const bool isRecord = RecordOnLine(kind, line).has_value();
    const std::pair<QString, void (frmMain::*)(vantrel::ErrorKind, qsizetype)> actions[] = {
        {tr("Copy &Path"), &frmMain::CopyPath},
        {tr("&Open Containing Folder"), &frmMain::OpenContainingFolder},
        {tr("Copy &Record"), &frmMain::CopyRecord},
    };
    for (const auto& [text, action] : actions) {
      QAction* item =
          menu.addAction(text, this, [this, action, kind, line] { (this->*action)(kind, line); });
      item->setEnabled(isRecord);
    }
  };
  box->LineToolTip = [this, kind](qsizetype line) { return RecordToolTip(kind, line); };
  box->LineActivated = [this, kind](qsizetype line) { OpenContainingFolder(kind, line); };
}

std::optional<frmMain::ShownRecord> frmMain::RecordOnLine(vantrel::ErrorKind kind,
                                                          qsizetype line) const {
  // A record's first line begins with its number; the lines up to the next empty one are
  // its own.
  static const QRegularExpression numbered(QStringLiteral("^ *(\\d+)-"));
  const ResultView* box = ResultBox(kind);
  if (line < 0 || line >= box->lineCount() || box->line(line).isEmpty()) return std::nullopt;
  qsizetype first = line;
  QRegularExpressionMatch match;
  while (!(match = numbered.match(box->line(first))).hasMatch()) {
    if (first == 0 || box->line(first - 1).isEmpty()) return std::nullopt;
    --first;
  }
  qsizetype last = line;
  while (last + 1 < box->lineCount() && !box->line(last + 1).isEmpty())
    ++last;
  std::string error;
  std::optional<vantrel::ErrorRecord> record =
      vantrel::ReadRecord(S, kind, match.captured(1).toLongLong(), error);
  if (!record) return std::nullopt;
  return ShownRecord{std::move(*record), first, last, line != first};
}

const std::string& frmMain::PathOnLine(const ShownRecord& shown) {
  return shown.SecondPath ? shown.Record.PathB : shown.Record.PathA;
}

QString frmMain::RecordToolTip(vantrel::ErrorKind kind, qsizetype line) const {
  const std::optional<ShownRecord> shown = RecordOnLine(kind, line);
  if (!shown) return {};
  const vantrel::ErrorRecord& record = shown->Record;
  if (kind == vantrel::ErrorKind::FileSize) {
    return vantrel::DecodePath(record.PathA) + QLatin1Char('\n') +
           vantrel::DecodePath(record.PathB);
  }
  return tr("%1\nnot in %2")
      .arg(vantrel::DecodePath(record.PathA), vantrel::DecodePath(record.PathB));
}

void frmMain::CopyPath(vantrel::ErrorKind kind, qsizetype line) {
  const std::optional<ShownRecord> shown = RecordOnLine(kind, line);
  if (!shown) return;
  std::string path = PathOnLine(*shown);
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  // The text is decoded for display, which cannot hold bytes that are not UTF-8; the file
  // URI beside it percent-encodes the raw bytes, so a file manager gets the very entry.
  auto* data = new QMimeData;
  data->setText(vantrel::DecodePath(path));
  const QByteArray raw = QByteArray::fromStdString(path);
  data->setData(QStringLiteral("text/uri-list"), "file://" + raw.toPercentEncoding("/") + "\r\n");
  QApplication::clipboard()->setMimeData(data);
}

void frmMain::OpenContainingFolder(vantrel::ErrorKind kind, qsizetype line) {
  const std::optional<ShownRecord> shown = RecordOnLine(kind, line);
  if (!shown) return;
  std::string folder = PathOnLine(*shown);
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const size_t slash = folder.rfind('/');
  folder = slash == 0 || slash == std::string::npos ? std::string("/") : folder.substr(0, slash);
  if (!OpenFolder(QUrl::fromLocalFile(vantrel::DecodePath(folder)))) {
    QMessageBox::warning(
        this, QStringLiteral("Vantrel "),
        tr("No program could show the folder %1.").arg(vantrel::DecodePath(folder)));
  }
}

void frmMain::CopyRecord(vantrel::ErrorKind kind, qsizetype line) {
  const std::optional<ShownRecord> shown = RecordOnLine(kind, line);
  if (!shown) return;
  const ResultView* box = ResultBox(kind);
  QStringList lines;
  for (qsizetype i = shown->FirstLine; i <= shown->LastLine; ++i)
    lines << box->line(i);
  QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

// What the commands and the runs set in this window ---------------------------------------

void frmMain::EnableMainWindow(bool giveFocus) {
  setEnabled(true);
  if (giveFocus) activateWindow();
}

void frmMain::ShowMessage(const QString& text) {
  messagePanel_->setText(text);
}

void frmMain::ShowRunState(const QString& text) {
  runStatePanel_->setText(text);
}

ResultView* frmMain::ResultBox(vantrel::ErrorKind kind) const {
  switch (kind) {
    case vantrel::ErrorKind::DirectoryMissing:
      return dirMissingBox_;
    case vantrel::ErrorKind::FileMissing:
      return fileMissingBox_;
    case vantrel::ErrorKind::FileSize:
      break;
  }
  return sizeErrorBox_;
}

void frmMain::SetFinishedCommands(bool saveEnabled) {
  compareAgainAction_->setEnabled(true);
  SetRunOptionsEnabled(true);
  startAction_->setEnabled(false);
  stopAction_->setEnabled(false);
  selectAction_->setEnabled(false);
  startButtonAction_->setEnabled(false);
  if (saveEnabled) saveAction_->setEnabled(true);
}

void frmMain::SetRunOptionsEnabled(bool enabled) {
  followLinksAction_->setEnabled(enabled);
  exclusionsAction_->setEnabled(enabled);
}

void frmMain::ShowCounts(const vantrel::RunOutcome* outcome) {
  for (int i = 0; i < 3; ++i) {
    QLabel* count = countLabels_[i];
    if (outcome == nullptr) {
      count->clear();
      count->hide();
      continue;
    }
    const int32_t n = outcome->Count(vantrel::kErrorKinds[i]);
    count->setText(n == 0   ? tr("none")
                   : n == 1 ? tr("1 error")
                            : tr("%1 errors").arg(QLocale().toString(n)));
    count->show();
  }
  Layout();
}

void frmMain::SetIdleCommands() {
  compareAgainAction_->setEnabled(false);
  SetRunOptionsEnabled(true);
  selectAction_->setEnabled(true);
  saveAction_->setEnabled(false);
  startAction_->setEnabled(false);
  startAction_->setText(tr("&Start"));
  stopAction_->setEnabled(false);
  startButtonAction_->setEnabled(false);
  startButtonAction_->setIconText(tr("Start"));
  startButtonAction_->setToolTip(tr(kStartToolTip));
}

frmProgress* frmMain::ProgressWindow() const {
  return progress_ && progress_->Loaded() ? progress_.get() : nullptr;
}

void frmMain::UnloadProgressWindow() {
  if (!progress_) return;
  progress_->Unload();
  progress_.reset();
}

QToolButton* frmMain::ToolbarButton(int index) const {
  switch (index) {
    case 2:
      return selectButton_;
    case 4:
      return saveButton_;
    case 6:
      return startButton_;
    case 8:
      return stopButton_;
    default:
      return nullptr;
  }
}

// Status bar hints ----------------------------------------------------------------------

QString frmMain::ToolbarHint(int xTwips) const {
  for (const HintRange& range : kHintRanges) {
    if (xTwips >= range.From && xTwips <= range.To) return ToolbarButton(range.Index)->toolTip();
  }
  return {};
}

QString frmMain::BoxHint(QObject* watched) const {
  struct Hint {
    const QObject* Over;
    const QWidget* Tested;
    const char* Empty;
    const char* Full;
  };
  const Hint hints[] = {
      {dirMissingFrame_, dirMissingBox_,
       QT_TR_NOOP("The directory missing errors will be displayed here"),
       QT_TR_NOOP("Displaying directory missing errors")},
      {dirMissingBox_, dirMissingBox_,
       QT_TR_NOOP("The directory missing errors will be displayed here"),
       QT_TR_NOOP("Displaying directory missing errors")},
      {fileMissingFrame_, fileMissingBox_,
       QT_TR_NOOP("The file missing errors will be displayed here"),
       QT_TR_NOOP("Displaying file missing errors")},
      {fileMissingBox_, fileMissingBox_,
       QT_TR_NOOP("The file missing errors will be displayed here"),
       QT_TR_NOOP("Displaying file missing errors")},
      {sizeErrorFrame_, sizeErrorBox_, QT_TR_NOOP("The file size errors will be displayed here"),
       QT_TR_NOOP("Displaying file size errors")},
      {sizeErrorBox_, sizeErrorBox_, QT_TR_NOOP("The file size errors will be displayed here"),
       QT_TR_NOOP("Displaying file size errors")},
      {selectedDirsFrame_, dir1PathBox_,
       QT_TR_NOOP("The selected directories will be displayed here"),
       QT_TR_NOOP("Displaying selected directories")},
      {dir1PathBox_, dir1PathBox_,
       QT_TR_NOOP("The first selected directory will be displayed here"),
       QT_TR_NOOP("Displaying first selected directory")},
      {dir2PathBox_, dir2PathBox_,
       QT_TR_NOOP("The second selected directory will be displayed here"),
       QT_TR_NOOP("Displaying second selected directory")},
  };
  for (const Hint& hint : hints) {
    if (hint.Over != watched) continue;
    bool empty = false;
    if (auto* box = qobject_cast<const ResultView*>(hint.Tested)) {
      empty = box->isEmpty();
    } else if (auto* line = qobject_cast<const QLineEdit*>(hint.Tested)) {
      empty = line->text().isEmpty();
    }
    return tr(empty ? hint.Empty : hint.Full);
  }
  return {};
}

void frmMain::ShowHint(QObject* watched, const QPoint& pos) {
  if (watched == toolBar_ || watched->parent() == toolBar_) {
    const auto* widget = static_cast<QWidget*>(watched);
    const int x = widget == toolBar_ ? pos.x() : widget->mapTo(toolBar_, pos).x();
    const QString hint = ToolbarHint(x * kTwipsPerPixel);
    if (!hint.isEmpty()) ShowMessage(hint);
    return;
  }
  const QString hint = BoxHint(watched);
  if (hint.isEmpty()) return;
  ShowMessage(hint);
  if (auto* box = qobject_cast<QLineEdit*>(watched)) box->setToolTip(hint);
}

// The local directories among the dropped URLs, as the system names them.
static std::vector<std::string> DroppedDirectories(const QMimeData* data) {
  std::vector<std::string> directories;
  if (data == nullptr || !data->hasUrls()) return directories;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    const QByteArray path = QFile::encodeName(url.toLocalFile());
    if (DirectoryError(path.constData()) == 0) directories.push_back(path.toStdString());
  }
  return directories;
}

bool frmMain::HandleDrop(QObject* watched, QEvent* event) {
  const int side = watched == dir1PathBox_ ? 1 : watched == dir2PathBox_ ? 2 : 0;
  if (side == 0) return false;
  if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
    auto* drag = static_cast<QDragMoveEvent*>(event);
    const bool wanted = CanChooseDirectories() && !DroppedDirectories(drag->mimeData()).empty();
    if (wanted) {
      drag->acceptProposedAction();
    } else {
      drag->ignore();
    }
    return true;
  }
  if (event->type() != QEvent::Drop) return false;
  auto* drop = static_cast<QDropEvent*>(event);
  const std::vector<std::string> directories = DroppedDirectories(drop->mimeData());
  if (directories.empty() || !CanChooseDirectories()) {
    drop->ignore();
    return true;
  }
  drop->acceptProposedAction();
  // Two folders at once fill both sides in their order, whichever box they land on.
  if (directories.size() >= 2) {
    ChooseDirectories(directories[0], directories[1]);
  } else {
    ChooseDirectory(side, directories[0]);
  }
  return true;
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      if (HandleDrop(watched, event)) return true;
      break;
    default:
      break;
  }
  if (event->type() == QEvent::MouseMove) {
    QObject* over = watched;
    // A result box's mouse moves arrive at its viewport.
    for (ResultView* box : {dirMissingBox_, fileMissingBox_, sizeErrorBox_}) {
      if (watched == box->viewport()) over = box;
    }
    ShowHint(over, static_cast<QMouseEvent*>(event)->position().toPoint());
  }
  return QMainWindow::eventFilter(watched, event);
}
