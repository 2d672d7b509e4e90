#include "CliFrontend.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "CountingFileSystem.h"
#include "FileSystem.h"
#include "Interrupts.h"
#include "Quoting.h"
#include "Session.h"

namespace vantrel::cli {

namespace {
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
// The clock is read only every so many yields, which keeps a yield to a few nanoseconds, and
// at every yield while the run waits.
constexpr uint32_t kYieldsPerClockRead = 4096;

// Bytes as the progress line gives them: "12.3 MiB".
std::string ByteText(int64_t bytes) {
  const char* const units[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes);
  size_t unit = 0;
  while (value >= 1024.0 && unit + 1 < std::size(units)) {
    value /= 1024.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, units[unit]);
  return text;
}
}  // namespace

bool CliFrontend::Yield(float progress) {
  if (showProgress_ && ++yields_ % kYieldsPerClockRead == 0) DrawWhenDue(progress);
  return Interrupts::Caught() != 0;
}

bool CliFrontend::YieldWhileWaiting(float progress) {
  if (showProgress_) DrawWhenDue(progress);
  return Interrupts::Caught() != 0;
}

void CliFrontend::DrawWhenDue(float progress) {
  auto now = std::chrono::steady_clock::now();
  if (now - lastDraw_ >= kRedrawInterval) {
    lastDraw_ = now;
    DrawProgress(progress);
  }
}

// Its yields only poll: an interrupt is seen as soon at the first of them as at any, and the
// clock is still read once every so many.
bool CliFrontend::YieldRepeatedly(int64_t count, float progress, const bool& /*Stop*/) {
  if (showProgress_ && count > 1) {
    const uint32_t before = yields_;
    yields_ += static_cast<uint32_t>(count - 1);
    if (yields_ / kYieldsPerClockRead != before / kYieldsPerClockRead) DrawWhenDue(progress);
  }
  return Yield(progress);
}

void CliFrontend::PhaseChanged(Phase phase) {
  phase_ = phase == Phase::Reading ? "Reading directories" : "Comparing";
}

void CliFrontend::DrawProgress(float progress) {
  char line[200];
  int width =
      std::snprintf(line, sizeof line, "%s: %5.1f%%, %lld entries seen", phase_.c_str(),
                    static_cast<double>(progress) / (static_cast<double>(kProgressDone) / 100.0),
                    static_cast<long long>(counter_.EntriesSeen()));
  if (const int64_t read = counter_.BytesRead(); read > 0 && width > 0) {
    width += std::snprintf(line + width, sizeof line - static_cast<size_t>(width),
                           ", %s of contents read", ByteText(read).c_str());
  }
  if (escapes_) {
    std::fprintf(err_, "\r%s\x1b[K", line);
  } else {
    // Spaces cover what is left of a longer line drawn before.
    std::fprintf(err_, "\r%s%*s", line, std::max(lineWidth_ - width, 0), "");
  }
  std::fflush(err_);
  lineShown_ = true;
  lineWidth_ = width;
}

void CliFrontend::ClearProgress() {
  if (!lineShown_) return;
  if (escapes_) {
    std::fputs("\r\x1b[K", err_);
  } else {
    std::fprintf(err_, "\r%*s\r", lineWidth_, "");
  }
  std::fflush(err_);
  lineShown_ = false;
  lineWidth_ = 0;
}

void CliFrontend::ProblemMet(const ReadProblem& problem) {
  ClearProgress();
  std::fprintf(err_, "vantrel-compare: %s: %s\n", QuoteName(problem.Path).c_str(),
               MessageReason(problem).c_str());
}

}  // namespace vantrel::cli
