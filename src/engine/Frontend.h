#pragma once

#include <string>

#include "ReadProblem.h"

namespace vantrel {

// Everything the engine asks of whoever runs it: the desktop program, the command line or a
// test. These calls are the run's only contacts with the windows; a front end without
// windows ignores all but Yield.
class Frontend {
 public:
  virtual ~Frontend() = default;

  // One yield to the event loop. Command handlers run inside it and may change the session's
  // flags; the engine re-reads StopRequested after every call.
  virtual void Yield() = 0;

  // The progress window's two phases: "Reading directory information ..." and
  // "Comparing" / "with".
  virtual void ShowReadingPhase() {}
  virtual void ShowComparingPhase() {}

  // Enables the main window; with giveFocus it is also activated.
  virtual void EnableMainWindow(bool /*giveFocus*/) {}

  // Panel 1 or 2 of the main window's status bar.
  virtual void SetStatusText(int /*panel*/, const std::string& /*text*/) {}

  virtual void UnloadProgressWindow() {}

  // The main window's boxes by their number: 1 to 3 the result boxes, 6 and 7 the paths.
  virtual void SetBoxText(int /*box*/, const std::string& /*text*/) {}
  // Fills result box 1, 2 or 3 with the contents of an error file.
  virtual void LoadBoxFromFile(int /*box*/, const std::string& /*path*/) {}

  // The end of a run: Select, Start and Stop become unavailable, Save when anything was found.
  virtual void SetFinishedCommands(bool /*saveEnabled*/) {}
  // The idle states of every command, as after start-up.
  virtual void SetIdleCommands() {}

  // Called once for every problem, as it is met.
  virtual void ReadProblemMet(const ReadProblem& /*problem*/) {}
};

}  // namespace vantrel
