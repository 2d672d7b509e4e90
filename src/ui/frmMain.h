#pragma once

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "GuiFrontend.h"
#include "Session.h"

class QAction;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class ResultView;
class QStatusBar;
class QToolButton;
class frmProgress;

namespace vantrel {
class FileSystem;
}

// The main window: menus, toolbar, the two selected directories, the three result boxes and
// the status bar, and the commands that drive a session. Positions inside the window are in
// pixels of its client area (everything below the menu bar); its own geometry is kept in
// twips, 15 to a pixel.
class frmMain : public QMainWindow {
  Q_OBJECT

 public:
  explicit frmMain(vantrel::FileSystem& fileSystem, QWidget* parent = nullptr);
  ~frmMain() override;

  // The load sequence: work directory, geometry from the settings store, fixed controls,
  // idle session. Returns an empty string, or why the program cannot work.
  QString Load();

  vantrel::Session& session() { return S; }
  GuiFrontend& frontend() { return front_; }

  // Ends the program at once when the window closes while a run is under way or none has
  // finished. The program flushes the settings and exits; tests put their own here.
  std::function<void()> Terminate;

  // The commands of the menus and the toolbar.
  void NewSession();
  void SelectDirectories();
  void StartResume();
  void Stop();
  void SaveResults();
  void Exit();
  void About();
  void ContactInfo();
  // A click on the toolbar button with this key.
  void ToolbarClick(const QString& key);

  // What the run, the progress window and the commands set in this window.
  void EnableMainWindow(bool giveFocus);
  void SetStatusText(int panel, const QString& text);
  // Box 1 to 3: the result boxes; 6 and 7: the path boxes.
  void SetBoxText(int box, const QString& text);
  // Fills result box 1, 2 or 3 with an error file, decoded as UTF-8.
  void LoadBoxFromFile(int box, const std::string& path);
  void SetFinishedCommands(bool saveEnabled);
  void SetIdleCommands();
  // The progress window while it is loaded (shown or hidden for a pause), else nullptr.
  frmProgress* ProgressWindow() const;
  void UnloadProgressWindow();

  // Toolbar button 2, 4, 6 or 8 (the odd indices are separators).
  QToolButton* ToolbarButton(int index) const;
  // The status text of the hint for a pointer X twips from the toolbar's left edge; empty
  // over a separator or the free part of the toolbar.
  QString ToolbarHint(int xTwips) const;

  // Places every control for the current client size and refreshes the path boxes.
  void Layout();

  bool ResizeWarningShown = false;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateMenus();
  void CreateToolBar();
  void CreateStatusBar();
  void CreateBoxes();
  void RestoreGeometry();
  void SaveGeometry();
  void ShowReadProblems();
  void ShowSaveError(const std::string& message);
  void ShowHint(QObject* watched, const QPoint& pos);
  QString BoxHint(QObject* watched) const;

  GuiFrontend front_;
  vantrel::Session S;
  std::unique_ptr<frmProgress> progress_;
  bool loaded_ = false;
  bool closed_ = false;
  bool resizeBoxOpen_ = false;

  QWidget* client_ = nullptr;

  QMenu* mnufile = nullptr;
  QAction* mnuFileNew = nullptr;
  QAction* mnuFileSelect = nullptr;
  QAction* mnuFileSave = nullptr;
  QAction* mnuFileExit = nullptr;
  QMenu* mnuRun = nullptr;
  QAction* mnuRunStart = nullptr;
  QAction* mnuRunStop = nullptr;
  QMenu* mnuHelp = nullptr;
  QAction* mnuHelpAbout = nullptr;
  QAction* mnuHelpContact = nullptr;

  QWidget* tbToolBar = nullptr;
  QToolButton* buttons_[4] = {};

  QStatusBar* StatusBar1 = nullptr;
  QLabel* panels_[2] = {};

  QGroupBox* Frame1 = nullptr;
  QGroupBox* Frame2 = nullptr;
  QGroupBox* Frame3 = nullptr;
  QGroupBox* Frame4 = nullptr;
  ResultView* Text1 = nullptr;
  ResultView* Text2 = nullptr;
  ResultView* Text3 = nullptr;
  QLabel* Text4 = nullptr;
  QLabel* Text5 = nullptr;
  QLineEdit* Text6 = nullptr;
  QLineEdit* Text7 = nullptr;

  QFileDialog* CommonDialog1 = nullptr;
};
