#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "Frontend.h"

class frmMain;

// The run's contacts with the windows, and the yield hook of the desktop program.
class GuiFrontend : public vantrel::Frontend {
 public:
  explicit GuiFrontend(frmMain& main) : main_(main) {}

  // Processes pending events at most every few milliseconds; between those moments a yield
  // is a counter (and now and then a clock read), so that a run of millions of steps loses
  // nothing to it.
  void Yield() override;
  void ShowReadingPhase() override;
  void ShowComparingPhase() override;
  void EnableMainWindow(bool giveFocus) override;
  void SetStatusText(int panel, const std::string& text) override;
  void UnloadProgressWindow() override;
  void SetBoxText(int box, const std::string& text) override;
  void LoadBoxFromFile(int box, const std::string& path) override;
  void SetFinishedCommands(bool saveEnabled) override;
  void SetIdleCommands() override;

  // The number of yields so far.
  int64_t Yields() const { return yields_; }
  // Called with the number of every yield before events are processed; tests act at an
  // exact step of the run with it.
  std::function<void(int64_t)> OnYield;

  static constexpr std::chrono::milliseconds kEventInterval{5};
  static constexpr int64_t kYieldsPerClockRead = 64;

 private:
  frmMain& main_;
  int64_t yields_ = 0;
  std::chrono::steady_clock::time_point lastEvents_{};
};
