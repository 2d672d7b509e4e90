#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Frontend.h"

namespace vantrel {
struct Session;
}

namespace vantrel::cli {

class CountingFileSystem;

// The command line's front end: no event loop. Problems go to standard error as they are
// met; a one-line progress display is drawn there when it is a terminal.
class CliFrontend : public Frontend {
 public:
  CliFrontend(std::FILE* err, bool showProgress, const CountingFileSystem& counter)
      : err_(err), showProgress_(showProgress), counter_(counter) {}

  void Attach(Session& session) { session_ = &session; }
  // Set from a signal handler: the run stops at its next check.
  static volatile std::sig_atomic_t Interrupted;

  void Yield() override;
  void ShowReadingPhase() override { phase_ = "Reading directories"; }
  void ShowComparingPhase() override { phase_ = "Comparing"; }
  void ReadProblemMet(const ReadProblem& problem) override;
  // Clears the progress line, if one is shown.
  void ClearProgress();

 private:
  void DrawProgress();

  std::FILE* err_;
  bool showProgress_;
  const CountingFileSystem& counter_;
  Session* session_ = nullptr;
  std::string phase_ = "Starting";
  uint32_t yields_ = 0;
  bool lineShown_ = false;
  std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace vantrel::cli
