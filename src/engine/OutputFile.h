#pragma once

#include <functional>
#include <string>

namespace vantrel {

// A failed write of a finished file: what was being done, the path it concerns (the
// directory when a file could not be created in it) and the system's error number.
struct OutputFailure {
  std::string Action;
  std::string Path;
  int Error = 0;

  bool Failed() const { return Error != 0; }
  // Action, the path and the system's reason: "Cannot create a file in /out: Permission denied".
  std::string Text() const;
};

// Error of an OutputFailure whose copy was ended by the stop check.
constexpr int kOutputStopped = -1;

// Asked between chunks of a copy; true ends it where ending it loses nothing.
using StopCheck = std::function<bool()>;

// Puts the complete file Source at Destination, the way a shell redirection would reach it,
// without ever leaving a half-written file where a whole one was:
// - nothing there, or a regular file: a new file is written beside it and renamed over it;
//   an old file's permission bits are kept, and its owner and group where that is allowed;
// - a symbolic link: followed, and the file it leads to is replaced; the link stays;
// - a regular file with other hard links: written in place once room for the new bytes is
//   reserved, so that every name still shows the same file;
// - anything else (a device, a FIFO, a terminal, /dev/stdout): written into directly.
// A failure before the new bytes reach the old file leaves the old file as it was.
OutputFailure WriteOutputFile(const std::string& Source, const std::string& Destination,
                              const StopCheck& stop = {});

// Copies the complete file Source into an open descriptor from its current position (for
// example standard output). Name stands for the descriptor in messages.
OutputFailure CopyIntoDescriptor(const std::string& Source, int fd, const std::string& name,
                                 const StopCheck& stop = {});

}  // namespace vantrel
