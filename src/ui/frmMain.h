#pragma once

#include <QMainWindow>
#include <QPointer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "MainControls.h"
#include "RunListener.h"
#include "RunSides.h"
#include "Session.h"

class QAction;
class ResultView;
class FolderDropTarget;
class ListingSaving;
class RecordActions;
class ResultFilter;
class StatusHints;
class frmProgress;
struct StartArguments;

namespace vantrel {
class FileSystem;
}

// The main window: menus, toolbar, the two selected directories, the three result boxes and
// the status bar, and the commands that drive a session. It listens to the session's runs
// and decides what their phases and ends mean for its boxes, captions and commands.
// Positions inside the window are in pixels of its client area (everything below the menu
// bar); its own geometry is kept in twips, 15 to a pixel.
class frmMain : public QMainWindow, private vantrel::RunListener {
  Q_OBJECT

 public:
  explicit frmMain(vantrel::FileSystem& fileSystem, QWidget* parent = nullptr);
  ~frmMain() override;

  // The load sequence: work directory, geometry from the settings store, fixed controls,
  // idle session. Returns an empty string, or why the program cannot work.
  QString Load();

  vantrel::Session& session() { return S; }

  // Ends the program at once when the window closes while a run is under way or none has
  // finished. The program flushes the settings and exits; tests put their own here.
  std::function<void()> Terminate;

  // The commands of the menus and the toolbar.
  void NewSession();
  void SelectDirectories();
  void StartResume();
  void Stop();
  void SaveResults();
  // File > Save Listing...: the listing of a directory the user picks, saved as a file.
  void SaveListing();
  void Exit();
  void About();
  void ContactInfo();
  // View > Show Entries Not Read: the box of the entries the last run could not read, again.
  void ShowEntriesNotRead();
  // View > Filter Records (Ctrl+F): after a finished run, the filter bar above the result
  // boxes, with the keyboard in it.
  void OpenFilter();
  // After a finished run: the same pair compared anew, without New Session or choosing again.
  void CompareAgain();
  // Run > Follow Symbolic Links and Run > Exclusions..., both remembered in the settings
  // store and unavailable while a run is active.
  void SetFollowLinks(bool follow);
  void SetCompareContents(bool compare);
  void EditExclusions();
  // File > Recent: the pair at index (0 the latest) chosen again, when both still exist.
  void ChooseRecent(int index);
  // The session's part of OK in the selection dialog, for a caller that already knows the
  // two directories; the Select command's own steps follow it as after the dialog.
  void ChooseDirectories(const std::string& directory1, const std::string& directory2);
  // One side's directory (1 or 2), as a folder dropped on its path box: with both sides
  // known the pair is chosen as above; until then the side waits in its box. Only while
  // nothing has run yet (idle or ready); false otherwise.
  bool ChooseDirectory(int side, const std::string& directory);
  // What the command line asked for: the directories chosen, the window shown, then a
  // problem with the arguments said in a box, or the run started from the event loop.
  void TakeStartArguments(const StartArguments& given);
  // Whether a directory can be chosen now: no run has begun since the last New Session.
  bool CanChooseDirectories() const;

  // What the result boxes do with their records.
  const RecordActions& Records() const { return *records_; }
  const StatusHints& Hints() const { return *hints_; }
  ListingSaving& Listings() { return *listings_; }

  // The progress window while it is loaded (shown or hidden for a pause), else nullptr.
  frmProgress* ProgressWindow() const;

  // Called with the number of every yield of a run before events are processed; tests act
  // at an exact step of the run with it.
  std::function<void(int64_t)> OnYield;
  // The number of yields so far.
  int64_t Yields() const { return yields_; }

  static constexpr std::chrono::milliseconds kEventInterval{5};
  static constexpr int64_t kYieldsPerClockRead = 64;

  // Places every control for the current client size and refreshes the path boxes.
  void Layout();

  bool ResizeWarningShown = false;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // What the session's runs say. A yield processes pending events at most every few
  // milliseconds; between those moments it is a counter (and now and then a clock read), so
  // that a run of millions of steps loses nothing to it.
  bool Yield(float progress) override;
  bool YieldWhileWaiting(float progress) override;
  // Processes the pending events unless that was done within the last few milliseconds.
  bool ProcessEventsWhenDue();
  void PhaseChanged(vantrel::Phase phase) override;
  void RunFinished(const vantrel::RunOutcome& outcome) override;
  void SessionReset() override;

  // The progress window's Pause button: hands this window to the user with the results so
  // far and waits, processing events, until Resume, Stop or New Session lets the run go on.
  void PauseRun();

  // The rest of the Select command once the session knows its choice.
  void ShowSelection();
  void EnableMainWindow(bool giveFocus);
  // The keyboard around a run: the result box it was in when the run began or went on is
  // kept, and it comes back there when the window is handed back (at the end, in a pause),
  // or else to the first box with records, so that it never lands on nothing. With the
  // filter on, a box it leaves without records counts as one without.
  void RememberKeyboard();
  void GiveKeyboardToResults(Qt::FocusReason reason = Qt::OtherFocusReason);
  // The status bar's two panels: messages and hints, and the run's state.
  void ShowMessage(const QString& text);
  void ShowRunState(const QString& text);
  // The number of records of each kind after each result frame's caption, nullptr for none,
  // and the layout that places them.
  void ShowCounts(const vantrel::RunOutcome* outcome);
  void FillRecentMenu();
  // The result boxes narrowed down by the filter bar as it is now; a store that cannot be
  // read for it is said in the message panel.
  void FilterResults();
  void UnloadProgressWindow();
  // The first show fits the window to the screen again once its frame is known, or centres
  // it there on a first start (nothing stored); a window manager adds the frame within
  // kFrameWait of the show or not at all.
  void FitFrame();

  QAction* AddCommand(const char* name, const char* caption, void (frmMain::*command)());
  void CreateActions();
  void ShowSaveError(const std::string& message);
  // The sides opened for a run about to begin; false when the run cannot begin, after a box
  // that says why (none when the user stopped it), with the window back as before Start.
  bool OpenSides();
  // What the sides said during the run that its entries not read do not say, in a box.
  void ShowSideMessages(const QStringList& messages);

  vantrel::Session S;
  // A side chosen before the other one, shown in its box until the pair is complete.
  std::string pendingDirectory_[2];
  // The pair chosen as named, and what each run reads it from.
  RunSides sides_;
  std::unique_ptr<frmProgress> progress_;
  int64_t yields_ = 0;
  std::chrono::steady_clock::time_point lastEvents_{};
  bool pausing_ = false;
  // Inside RunFinished: the results are those of a finished run.
  bool finishing_ = false;
  bool loaded_ = false;
  bool closed_ = false;
  bool resizeBoxOpen_ = false;
  static constexpr int kFrameWait = 2000;  // milliseconds, see FitFrame
  bool firstPlacement_ = false;
  bool shown_ = false;
  bool framePending_ = false;
  QPointer<ResultView> keyboardBox_;

  // Menus, toolbar, frames, boxes and status bar, by their objectNames (ObjectNames.h).
  MainControls controls_;
  // The features that work on them: each watches or fills its own controls. The hints and
  // the drop target are children of this window.
  StatusHints* hints_ = nullptr;
  FolderDropTarget* drops_ = nullptr;
  std::unique_ptr<RecordActions> records_;
  std::unique_ptr<ResultFilter> filter_;
  std::unique_ptr<ListingSaving> listings_;
};
