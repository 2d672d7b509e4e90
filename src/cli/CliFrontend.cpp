#include "CliFrontend.h"

#include "CountingFileSystem.h"
#include "Interrupts.h"
#include "Quoting.h"
#include "Session.h"

namespace vantrel::cli {

namespace {
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
// The clock is read only every so many yields, which keeps a yield to a few nanoseconds.
constexpr uint32_t kYieldsPerClockRead = 4096;
}  // namespace

bool CliFrontend::Yield(float progress) {
  if (showProgress_ && ++yields_ % kYieldsPerClockRead == 0) {
    auto now = std::chrono::steady_clock::now();
    if (now - lastDraw_ >= kRedrawInterval) {
      lastDraw_ = now;
      DrawProgress(progress);
    }
  }
  return Interrupts::Caught() != 0;
}

void CliFrontend::PhaseChanged(Phase phase) {
  phase_ = phase == Phase::Reading ? "Reading directories" : "Comparing";
}

void CliFrontend::DrawProgress(float progress) {
  std::fprintf(err_, "\r%s: %5.1f%%, %lld entries seen\x1b[K", phase_.c_str(),
               static_cast<double>(progress) / (static_cast<double>(kProgressDone) / 100.0),
               static_cast<long long>(counter_.EntriesSeen()));
  std::fflush(err_);
  lineShown_ = true;
}

void CliFrontend::ClearProgress() {
  if (!lineShown_) return;
  std::fputs("\r\x1b[K", err_);
  std::fflush(err_);
  lineShown_ = false;
}

void CliFrontend::ProblemMet(const ReadProblem& problem) {
  ClearProgress();
  std::fprintf(err_, "vantrel-compare: %s: %s\n", QuoteName(problem.Path).c_str(),
               problem.Reason.c_str());
}

}  // namespace vantrel::cli
