#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "RunListener.h"

namespace vantrel::cli {

class CountingFileSystem;

// The command line's listener: no event loop. Problems go to standard error as they are
// met; a one-line progress display is drawn there when it is a terminal, redrawn over
// itself with a carriage return, and cleared with an escape sequence only where the
// terminal understands one (escapes), otherwise with spaces. An interrupt asks the run to
// stop at its next yield.
class CliFrontend : public RunListener {
 public:
  CliFrontend(std::FILE* err, bool showProgress, bool escapes, const CountingFileSystem& counter)
      : err_(err), showProgress_(showProgress), escapes_(escapes), counter_(counter) {}

  bool Yield(float progress) override;
  bool YieldWhileWaiting(float progress) override;
  bool YieldRepeatedly(int64_t count, float progress, const bool& Stop) override;
  void PhaseChanged(Phase phase) override;
  void ProblemMet(const ReadProblem& problem) override;
  // Clears the progress line, if one is shown.
  void ClearProgress();

 private:
  // Draws the progress line when it was last drawn long enough ago.
  void DrawWhenDue(float progress);
  void DrawProgress(float progress);

  std::FILE* err_;
  bool showProgress_;
  bool escapes_;
  const CountingFileSystem& counter_;
  std::string phase_ = "Starting";
  uint32_t yields_ = 0;
  bool lineShown_ = false;
  int lineWidth_ = 0;  // the characters of the progress line now shown
  std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace vantrel::cli
