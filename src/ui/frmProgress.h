#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace vantrel {
struct Session;
}

// The progress window of a run: the phase, the two directories being compared, a bar and
// the Pause button. It stands on its own (not owned by the main window), centred over it,
// and cannot be closed by the user: Esc, and a close that a window manager offers all the
// same, ask for a pause as the button does. The main window loads, hides and unloads it,
// and does what a pause means when the window asks for one.
class frmProgress : public QWidget {
  Q_OBJECT

 public:
  // Loads the window: bar, timer, icon, labels, position over mainWindow. It is shown by
  // the caller.
  frmProgress(QWidget* mainWindow, vantrel::Session& session);
  ~frmProgress() override;

  // Stops the timer, hides the window and tells the session it is gone. An unloaded window is
  // never shown again; the next run loads a fresh one.
  void Unload();
  bool Loaded() const { return loaded_; }

  void ShowReadingPhase();
  void ShowComparingPhase();

  // Places the window centred over the main window.
  void Centre();
  // The work of one tick of timer_: labels, bar, and the unload once the bar is full and the
  // run is over.
  void Tick();

  // The bar's position on the run's scale of 1 to 500.
  double BarValue() const;

  static constexpr int kBarScale = 100;  // bar steps per unit of Progress

 signals:
  // The Pause button was clicked while the window is loaded.
  void PauseAsked();

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // The two directories being compared, in their labels.
  void ShowPaths();

  QWidget* mainWindow_;
  vantrel::Session& S;
  bool loaded_ = true;

  QLabel* comparingLabel_ = nullptr;
  QLabel* path1Label_ = nullptr;
  QLabel* withLabel_ = nullptr;
  QLabel* path2Label_ = nullptr;
  QLabel* readingLabel_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* pauseButton_ = nullptr;
  QTimer* timer_ = nullptr;
};
