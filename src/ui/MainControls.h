#pragma once

#include <iterator>
#include <vector>

#include "ErrorRecord.h"

class QAction;
class QFileDialog;
class QFont;
class QString;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QStatusBar;
class QToolButton;
class QWidget;
class ResultView;
class FilterBar;

// The controls of the main window, by what they are for. The window's commands, its layout,
// its status hints, its record actions and its drop target all work on these; the window
// owns them (each is a child of it).
struct MainControls {
  // Everything below the menu bar; positions inside the window are in its pixels.
  QWidget* Client = nullptr;

  // The commands, each one action shown in its menu and, for four of them, on the toolbar.
  // The toolbar's Start is an action of its own: during a run it is disabled while the
  // menu's Start stays enabled.
  QAction* NewSession = nullptr;
  QAction* Select = nullptr;
  QAction* Save = nullptr;
  QAction* SaveListing = nullptr;
  QAction* Exit = nullptr;
  QAction* Start = nullptr;
  QAction* Stop = nullptr;
  QAction* About = nullptr;
  QAction* Contact = nullptr;
  QAction* ToolbarStart = nullptr;
  QAction* CompareAgain = nullptr;
  QAction* FollowLinks = nullptr;
  QAction* CompareContents = nullptr;
  QAction* CompareTimes = nullptr;
  QAction* CaseSensitive = nullptr;
  QAction* UnicodeEquivalent = nullptr;
  QAction* Exclusions = nullptr;
  // View > Show Entries Not Read: the box of the last run's entries not read, again.
  QAction* ShowNotRead = nullptr;
  // View > Filter Records (Ctrl+F): the filter above the result boxes.
  QAction* FilterRecords = nullptr;

  QMenu* FileMenu = nullptr;
  QMenu* RecentMenu = nullptr;
  QMenu* RunMenu = nullptr;
  QMenu* ViewMenu = nullptr;
  QMenu* HelpMenu = nullptr;

  // tbToolBar with its buttons 2, 4, 6 and 8 (the odd indices are separators).
  QWidget* ToolBar = nullptr;
  QToolButton* SelectButton = nullptr;
  QToolButton* SaveButton = nullptr;
  QToolButton* StartButton = nullptr;
  QToolButton* StopButton = nullptr;

  // StatusBar1 with its panels 1 (messages and hints) and 2 (the run's state).
  QStatusBar* StatusBar = nullptr;
  QLabel* MessagePanel = nullptr;
  QLabel* RunStatePanel = nullptr;
  // Shown only while a run is paused, where panel 2 says "Idle".
  QLabel* PausedPanel = nullptr;
  // Shown only for a run made with options: which were in force.
  QLabel* OptionsPanel = nullptr;

  // Frame4 with Text4 to Text7, and Frame1 to Frame3 around the result boxes Text1 to Text3.
  QGroupBox* SelectedDirsFrame = nullptr;
  QLabel* Dir1Label = nullptr;
  QLabel* Dir2Label = nullptr;
  QLineEdit* Dir1PathBox = nullptr;
  QLineEdit* Dir2PathBox = nullptr;
  QGroupBox* DirMissingFrame = nullptr;
  QGroupBox* FileMissingFrame = nullptr;
  QGroupBox* SizeErrorFrame = nullptr;
  ResultView* DirMissingBox = nullptr;
  ResultView* FileMissingBox = nullptr;
  ResultView* SizeErrorBox = nullptr;
  // The frame and box of the contents that differ, below the sizes', shown only while Run >
  // Compare Contents is checked.
  QGroupBox* ContentErrorFrame = nullptr;
  ResultView* ContentErrorBox = nullptr;
  // The frame and box of the times that differ, below those, shown only while Run > Compare
  // Modification Times is checked.
  QGroupBox* TimeErrorFrame = nullptr;
  ResultView* TimeErrorBox = nullptr;
  // After each result frame's caption: how many records the last run wrote of its kind, by
  // the kinds' order (kAllErrorKinds).
  QLabel* CountLabels[std::size(vantrel::kAllErrorKinds)] = {};

  QFileDialog* SaveDialog = nullptr;  // CommonDialog1
  FilterBar* Filter = nullptr;

  ResultView* ResultBox(vantrel::ErrorKind kind) const;
  QGroupBox* ResultFrame(vantrel::ErrorKind kind) const;
  // The result kinds whose boxes the window shows now, in their order: the three every run
  // compares, the contents' while Compare Contents is checked and the times' while Compare
  // Modification Times is.
  std::vector<vantrel::ErrorKind> ShownKinds() const;
  // Toolbar button 2, 4, 6 or 8; nullptr for any other index.
  QToolButton* ToolbarButton(int index) const;
};

// The toolbar: 42 pixels high, buttons of 90 x 36 behind separators 8 pixels wide, so from
// its left edge the buttons take pixels 8-97, 106-195, 204-293 and 302-391.
inline constexpr int kToolBarHeight = 42;
inline constexpr int kButtonWidth = 90;
inline constexpr int kButtonHeight = 36;
inline constexpr int kSeparatorWidth = 8;

// The main window's font, "MS Sans Serif" 8.25 point bold.
QFont MainWindowFont();

// A text of the main window translated as the window's own, whichever unit shows it.
QString MainWindowText(const char* source);

// Builds the menus, the toolbar, the frames and boxes and the status bar of window around
// the actions already in controls. Nothing is placed yet: that is the layout's.
void BuildMainControls(QMainWindow* window, MainControls& controls);
