/*
 * Creates the menus, toolbar, frames, boxes, status bar and save dialog of the main window and
 * stores pointers to them in a MainControls that the caller owns. The caller must already have set
 * the client widget and the actions, since the builders attach to them. BuildMainControls runs the
 * builders in order: frames and count labels come before the result boxes, which take their spoken
 * names from the frames and become buddies of the counts. Afterwards the member functions map an
 * error kind or a toolbar index to its widget. Both optional result kinds start hidden, and
 * ShownKinds derives from the checked actions which kinds count as shown.
 */
#include "MainControls.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QToolButton>

#include "FilterBar.h"
#include "Fonts.h"
#include "ObjectNames.h"
#include "ResultView.h"
#include "ResultViewAccessible.h"

namespace names = objectnames::mainwindow;

namespace {

// The builders are free functions with no QObject::tr to call. Texts kept as plain char pointers
// under QT_TR_NOOP are only marked for extraction; they are translated when they pass through
// here, so a table entry shown without this call would stay in the source language.
QString tr(const char* text) {
  return MainWindowText(text);
}

// The toolbar's face: the window's colour with an etched line along its lower edge.
class ToolBarFace : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // Two lines one pixel high, dark above light, give the etched look. At a height of 42 they fall
  // on rows 40 and 41, below the buttons, which end at row 38.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, height() - 2, width(), height() - 2);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(0, height() - 1, width(), height() - 1);
  }
};

// Menus hold the same QAction objects that other controls use, so enabling, checking or renaming
// an action changes it wherever it is shown. The order of the addAction calls is the order on
// screen.
void BuildMenus(QMainWindow* window, MainControls& c) {
  auto addBar = [](QMenu* menu, const char* name) {
    menu->addSeparator()->setObjectName(QString::fromLatin1(name));
  };
  auto addMenu = [window](const char* caption, const char* name) {
    QMenu* menu = window->menuBar()->addMenu(tr(caption));
    menu->setObjectName(QString::fromLatin1(name));
    return menu;
  };
  c.FileMenu = addMenu(QT_TR_NOOP("&File"), names::kFileMenu);
  c.FileMenu->addAction(c.NewSession);
  addBar(c.FileMenu, names::kFileBar3);
  c.FileMenu->addAction(c.Select);
  // The submenu is left empty here; its pointer is kept so that entries can be added later.
  c.RecentMenu = c.FileMenu->addMenu(tr("&Recent"));
  c.RecentMenu->setObjectName(QString::fromLatin1(names::kRecentMenu));
  // The line that opens a submenu is an action separate from the QMenu itself, so it needs an
  // object name of its own.
  c.RecentMenu->menuAction()->setObjectName(QString::fromLatin1(names::kRecentMenuItem));
  addBar(c.FileMenu, names::kFileBar1);
  c.FileMenu->addAction(c.Save);
  c.FileMenu->addAction(c.SaveListing);
  addBar(c.FileMenu, names::kFileBar2);
  c.FileMenu->addAction(c.Exit);

  c.RunMenu = addMenu(QT_TR_NOOP("&Run"), names::kRunMenu);
  c.RunMenu->addAction(c.Start);
  c.RunMenu->addAction(c.Stop);
  c.RunMenu->addAction(c.CompareAgain);
  addBar(c.RunMenu, names::kRunBar1);
  c.RunMenu->addAction(c.FollowLinks);
  c.RunMenu->addAction(c.CompareContents);
  c.RunMenu->addAction(c.CompareTimes);
  c.RunMenu->addAction(c.CaseSensitive);
  c.RunMenu->addAction(c.UnicodeEquivalent);
  c.RunMenu->addAction(c.Exclusions);

  c.ViewMenu = addMenu(QT_TR_NOOP("&View"), names::kViewMenu);
  c.ViewMenu->addAction(c.FilterRecords);
  c.ViewMenu->addAction(c.ShowNotRead);

  c.HelpMenu = addMenu(QT_TR_NOOP("&Help"), names::kHelpMenu);
  c.HelpMenu->addAction(c.About);
  c.HelpMenu->addAction(c.Contact);
}

// Builds the four buttons from a table whose order is their order from left to right. Each row
// carries the address of the field in c to fill, so the loop can store the button it has just
// made.
void BuildToolBar(MainControls& c) {
  c.ToolBar = new ToolBarFace(c.Client);
  c.ToolBar->setObjectName(QString::fromLatin1(names::kToolBar));
  c.ToolBar->setAccessibleName(tr("Toolbar"));
  // Captions in the regular weight of the window's font, so that "Select Directories" fits
  // the 90-pixel button under its picture.
  QFont captionFont = MainWindowFont();
  captionFont.setBold(false);
  struct Button {
    QToolButton** Member;
    const char* Key;
    QAction* Action;
  };
  const Button buttons[] = {
      {&c.SelectButton, names::kSelectButton, c.Select},
      {&c.SaveButton, names::kSaveButton, c.Save},
      {&c.StartButton, names::kStartButton, c.ToolbarStart},
      {&c.StopButton, names::kStopButton, c.Stop},
  };
  int left = kSeparatorWidth;
  for (const Button& info : buttons) {
    auto* button = new QToolButton(c.ToolBar);
    button->setObjectName(QString::fromLatin1(info.Key));
    // The default action supplies the button's text, icon, tooltip and enabled state and is
    // triggered by a click, so none of these is set or connected separately.
    button->setDefaultAction(info.Action);
    button->setIconSize(QSize(16, 16));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    // A click leaves the keyboard focus where it was, and Tab passes the buttons by.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFont(captionFont);
    // The vertical offset is (42 - 36) / 2 = 3. Horizontally the first button starts at 8 and the
    // next at 8 + 90 + 8 = 106. These positions are relative to the toolbar and do not depend on
    // the window's width, so the layout has only the toolbar itself to place.
    button->setGeometry(left, (kToolBarHeight - kButtonHeight) / 2, kButtonWidth, kButtonHeight);
    *info.Member = button;
    left += kButtonWidth + kSeparatorWidth;
  }
}

// Panels stand from left to right in the order they are added. The first two have fixed widths, so
// a long message cannot push the run state aside.
void BuildStatusBar(MainControls& c) {
  c.StatusBar = new QStatusBar(c.Client);
  c.StatusBar->setObjectName(QString::fromLatin1(names::kStatusBar));
  c.StatusBar->setSizeGripEnabled(true);
  auto addPanel = [&c](const char* name, const char* spoken, int width) {
    auto* panel = new QLabel(c.StatusBar);
    panel->setObjectName(QString::fromLatin1(name));
    // The panel's text is what a screen reader reads; the description says which panel.
    panel->setAccessibleDescription(tr(spoken));
    panel->setFixedWidth(width);
    panel->setContentsMargins(3, 0, 3, 0);
    c.StatusBar->addWidget(panel);
    return panel;
  };
  c.MessagePanel = addPanel(names::kMessagePanel, QT_TR_NOOP("Status message"), 300);
  c.RunStatePanel = addPanel(names::kRunStatePanel, QT_TR_NOOP("Run state"), 100);
  // Panel 2 keeps its "Idle" in a pause; this says what that idle is, where a screen reader
  // reads the status bar.
  c.PausedPanel = new QLabel(tr("Comparison paused"), c.StatusBar);
  c.PausedPanel->setObjectName(QString::fromLatin1(names::kPausedPanel));
  c.PausedPanel->setAccessibleDescription(tr("Run state"));
  c.PausedPanel->setContentsMargins(3, 0, 3, 0);
  c.StatusBar->addWidget(c.PausedPanel);
  c.PausedPanel->hide();
  c.OptionsPanel = new QLabel(c.StatusBar);
  c.OptionsPanel->setObjectName(QString::fromLatin1(names::kOptionsPanel));
  c.OptionsPanel->setAccessibleDescription(tr("Options in force"));
  c.OptionsPanel->setContentsMargins(3, 0, 3, 0);
  // The stretch of 1 gives this panel the width the others leave over, as they are added with
  // none.
  c.StatusBar->addWidget(c.OptionsPanel, 1);
  c.OptionsPanel->hide();
}

// Frames, counts and result boxes are all children of the client widget, not of one another.
// Hiding or moving a frame therefore leaves its box and count as they are, and each has to be
// handled on its own. As later siblings are stacked above earlier ones, the counts and boxes lie
// over the frames.
void BuildFrames(MainControls& c) {
  struct FrameInfo {
    QGroupBox** Frame;
    const char* Name;
    const char* Caption;
    const char* ToolTip;
  };
  // Caption and tooltip are kept apart because the tooltip is reused as the spoken name of the
  // result box and the description of the count. The directory caption has a doubled space that
  // must not reach either.
  const FrameInfo frames[] = {
      {&c.SelectedDirsFrame, names::kSelectedDirsFrame, QT_TR_NOOP("Selected Directories"),
       QT_TR_NOOP("Selected Directories")},
      {&c.DirMissingFrame, names::kDirMissingFrame, QT_TR_NOOP("Directory Missing  Errors"),
       QT_TR_NOOP("Directory Missing Errors")},
      {&c.FileMissingFrame, names::kFileMissingFrame, QT_TR_NOOP("File Missing Errors"),
       QT_TR_NOOP("File Missing Errors")},
      {&c.SizeErrorFrame, names::kSizeErrorFrame, QT_TR_NOOP("File Size Errors"),
       QT_TR_NOOP("File Size Errors")},
      {&c.ContentErrorFrame, names::kContentErrorFrame, QT_TR_NOOP("File Content Errors"),
       QT_TR_NOOP("File Content Errors")},
      {&c.TimeErrorFrame, names::kTimeErrorFrame, QT_TR_NOOP("File Time Errors"),
       QT_TR_NOOP("File Time Errors")},
  };
  // Boxes and counts do not inherit this large font, since the frames are not their parents.
  const QFont frameFont = vantrel::SerifFont(14.25, true);
  for (const FrameInfo& info : frames) {
    auto* frame = new QGroupBox(tr(info.Caption), c.Client);
    frame->setObjectName(QString::fromLatin1(info.Name));
    // The caption is drawn with its doubled space; it is spoken without it.
    frame->setAccessibleName(frame->title().simplified());
    frame->setFont(frameFont);
    frame->setToolTip(tr(info.ToolTip));
    *info.Frame = frame;
  }

  c.ContentErrorFrame->hide();
  c.TimeErrorFrame->hide();
  // The position in this array becomes the index in CountLabels, which is read elsewhere as
  // KindNumber(kind) - 1. The order must follow the kinds' numbers, and the length must match
  // kAllErrorKinds; otherwise a count would describe one frame and stand on another.
  QGroupBox* const resultFrames[] = {c.DirMissingFrame, c.FileMissingFrame, c.SizeErrorFrame,
                                     c.ContentErrorFrame, c.TimeErrorFrame};
  for (size_t i = 0; i < std::size(resultFrames); ++i) {
    auto* count = new QLabel(c.Client);
    count->setObjectName(QString::fromLatin1(names::kCountLabels[i]));
    count->setFont(MainWindowFont());
    count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    count->setAccessibleDescription(resultFrames[i]->toolTip());
    // It stands on the frame's top line, which it hides, as the caption does.
    count->setAutoFillBackground(true);
    count->setContentsMargins(4, 0, 4, 0);
    count->hide();
    c.CountLabels[i] = count;
  }
}

// Needs the frames and count labels from BuildFrames: it reads the frames' tooltips and sets
// buddies on the counts.
void BuildBoxes(MainControls& c) {
  const QFont labelFont = vantrel::SansSerifFont(8.5, true);
  auto makeLabel = [&](const char* name, const char* text) {
    auto* label = new QLabel(tr(text), c.Client);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(labelFont);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
  };
  c.Dir1Label = makeLabel(names::kDir1Label, QT_TR_NOOP("Directory #1"));
  c.Dir2Label = makeLabel(names::kDir2Label, QT_TR_NOOP("Directory #2"));

  // The label must already carry its translated text, because it is copied into the box's
  // accessible name at this point and does not follow later changes.
  auto makePathBox = [&](const char* name, QLabel* label) {
    auto* box = new QLineEdit(c.Client);
    box->setObjectName(QString::fromLatin1(name));
    box->setReadOnly(true);
    // Only a click takes the keyboard here; Tab and a re-enabled window go to the results.
    box->setFocusPolicy(Qt::ClickFocus);
    box->setAccessibleName(label->text());
    label->setBuddy(box);
    return box;
  };
  c.Dir1PathBox = makePathBox(names::kDir1PathBox, c.Dir1Label);
  c.Dir2PathBox = makePathBox(names::kDir2PathBox, c.Dir2Label);

  // A screen reader reads the records through the text interface of the boxes' accessible.
  InstallResultViewAccessible();
  auto makeResultBox = [&](const char* name, QGroupBox* frame) {
    auto* box = new ResultView(c.Client);
    box->setObjectName(QString::fromLatin1(name));
    box->setAccessibleName(frame->toolTip());
    return box;
  };
  c.DirMissingBox = makeResultBox(names::kDirMissingBox, c.DirMissingFrame);
  c.FileMissingBox = makeResultBox(names::kFileMissingBox, c.FileMissingFrame);
  c.SizeErrorBox = makeResultBox(names::kSizeErrorBox, c.SizeErrorFrame);
  c.ContentErrorBox = makeResultBox(names::kContentErrorBox, c.ContentErrorFrame);
  // Hidden separately from its frame, which is a sibling and not its parent.
  c.ContentErrorBox->hide();
  c.TimeErrorBox = makeResultBox(names::kTimeErrorBox, c.TimeErrorFrame);
  c.TimeErrorBox->hide();
  // Each count labels its box, which assistive technology reads as a relation; the box's
  // description carries the count too (RunResults).
  for (vantrel::ErrorKind kind : vantrel::kAllErrorKinds)
    c.CountLabels[vantrel::KindNumber(kind) - 1]->setBuddy(c.ResultBox(kind));
}

}  // namespace

// The fixed context "frmMain" is the key under which translations are looked up, so changing it
// would lose them all. Where no translation is found, the source text itself comes back.
QString MainWindowText(const char* source) {
  return QCoreApplication::translate("frmMain", source);
}

QFont MainWindowFont() {
  return vantrel::SansSerifFont(8.25, true);
}

// The size kind leaves the switch and shares the final return, so a value outside the enumeration
// also ends at the size box, and the result is not null once BuildBoxes has run.
ResultView* MainControls::ResultBox(vantrel::ErrorKind kind) const {
  switch (kind) {
    case vantrel::ErrorKind::DirectoryMissing:
      return DirMissingBox;
    case vantrel::ErrorKind::FileMissing:
      return FileMissingBox;
    case vantrel::ErrorKind::FileSize:
      break;
    case vantrel::ErrorKind::FileContent:
      return ContentErrorBox;
    case vantrel::ErrorKind::FileTime:
      return TimeErrorBox;
  }
  return SizeErrorBox;
}

// Must pair with ResultBox kind by kind, since the layout puts the box of a kind inside the
// rectangle of the frame returned here.
QGroupBox* MainControls::ResultFrame(vantrel::ErrorKind kind) const {
  switch (kind) {
    case vantrel::ErrorKind::DirectoryMissing:
      return DirMissingFrame;
    case vantrel::ErrorKind::FileMissing:
      return FileMissingFrame;
    case vantrel::ErrorKind::FileSize:
      break;
    case vantrel::ErrorKind::FileContent:
      return ContentErrorFrame;
    case vantrel::ErrorKind::FileTime:
      return TimeErrorFrame;
  }
  return SizeErrorFrame;
}

// Reads the check marks at the time of the call and caches nothing. With only Compare Modification
// Times checked, the result is the kinds of kErrorKinds followed by FileTime; the layout divides
// the height by that count, so the unchecked kind leaves no gap. It does not show or hide a
// widget.
std::vector<vantrel::ErrorKind> MainControls::ShownKinds() const {
  std::vector<vantrel::ErrorKind> kinds(std::begin(vantrel::kErrorKinds),
                                        std::end(vantrel::kErrorKinds));
  if (CompareContents->isChecked()) kinds.push_back(vantrel::ErrorKind::FileContent);
  if (CompareTimes->isChecked()) kinds.push_back(vantrel::ErrorKind::FileTime);
  return kinds;
}

// The index is twice the button's place from the left: the third button, Start, is 6.
QToolButton* MainControls::ToolbarButton(int index) const {
  switch (index) {
    case 2:
      return SelectButton;
    case 4:
      return SaveButton;
    case 6:
      return StartButton;
    case 8:
      return StopButton;
    default:
      return nullptr;
  }
}

// The frames have to come before the boxes, as BuildBoxes dereferences the frames and counts. The
// status bar depends on neither.
void BuildMainControls(QMainWindow* window, MainControls& c) {
  BuildMenus(window, c);
  BuildToolBar(c);
  BuildFrames(c);
  // Before the boxes, so that Tab goes from the filter on to the records below it.
  c.Filter = new FilterBar(c.Client);
  BuildBoxes(c);
  BuildStatusBar(c);

  c.SaveDialog = new QFileDialog(window);
  c.SaveDialog->setObjectName(QString::fromLatin1(names::kSaveDialog));
  c.SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
  c.SaveDialog->setFileMode(QFileDialog::AnyFile);
  // Matches the first filter below, as the handler sets a suffix only once the user selects a
  // type.
  c.SaveDialog->setDefaultSuffix(QStringLiteral("txt"));
  // The report, and the two lists of vantrel-compare --format; a name typed without an
  // extension gets the one of the type chosen.
  c.SaveDialog->setNameFilters(
      {tr("Text File (*.txt)"), tr("Tab-separated list (*.tsv)"), tr("JSON Lines (*.jsonl)")});
  QFileDialog* dialog = c.SaveDialog;
  // The dialog is also the context object, so the connection ends with it and the captured pointer
  // cannot outlive it.
  QObject::connect(dialog, &QFileDialog::filterSelected, dialog, [dialog](const QString& filter) {
    // Runs parallel to the name filters above; a filter added there needs its suffix at the same
    // place here, or the index would run past the end. Choosing the tab-separated list gives index
    // 1 and so "tsv". The search compares whole filter texts, which works in whatever language
    // they are shown.
    const char* const suffixes[] = {"txt", "tsv", "jsonl"};
    const qsizetype type = dialog->nameFilters().indexOf(filter);
    // A filter that is not in the list gives -1 and leaves the former suffix in force.
    if (type >= 0) dialog->setDefaultSuffix(QString::fromLatin1(suffixes[type]));
  });
}
