#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "RunListener.h"

namespace vantrel::cli {

class CountingFileSystem;

// The command line's listener: no event loop. Problems go to standard error as they are
// met; a one-line progress display is drawn there when it is a terminal. An interrupt asks
// the run to stop at its next yield.
class CliFrontend : public RunListener {
 public:
  CliFrontend(std::FILE* err, bool showProgress, const CountingFileSystem& counter)
      : err_(err), showProgress_(showProgress), counter_(counter) {}

  bool Yield(float progress) override;
  void PhaseChanged(Phase phase) override;
  void ProblemMet(const ReadProblem& problem) override;
  // Clears the progress line, if one is shown.
  void ClearProgress();

 private:
  void DrawProgress(float progress);

  std::FILE* err_;
  bool showProgress_;
  const CountingFileSystem& counter_;
  std::string phase_ = "Starting";
  uint32_t yields_ = 0;
  bool lineShown_ = false;
  std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace vantrel::cli
