#pragma once

#include <functional>
#include <string>
#include <utility>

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

// What a program that may end at any moment (on a signal) is told while a file is put in
// place, so that it never leaves a stray or a half-written file behind.
struct OutputWatch {
  OutputWatch() = default;
  explicit OutputWatch(StopCheck stop) : Stop(std::move(stop)) {}

  StopCheck Stop;
  // Told the path of the new file written beside the destination as soon as it exists, and
  // "" once it has been renamed into place or removed: a program that ends in between
  // removes it.
  std::function<void(const std::string&)> TemporaryFile;
  // Told true before a file is written over in place and false once it is whole again:
  // ending in between would leave it half new, half old, so a program waits for false.
  std::function<void(bool)> InPlace;
};

// Puts the complete file Source at Destination, the way a shell redirection would reach it,
// without ever leaving a half-written file where a whole one was:
// - nothing there, or a regular file: a new file is written beside it and renamed over it,
//   and the directory is flushed so that the new name lasts; an old file's permission bits
//   are kept, and its owner and group where that is allowed;
// - a symbolic link: followed, and the file it leads to is replaced; the link stays;
// - a regular file with other hard links, or with extended attributes (a POSIX ACL among
//   them) that a new file would not get: written in place once room for the new bytes is
//   reserved, so that every name still shows the same file, with all it carries;
// - anything else (a device, a FIFO, a terminal, /dev/stdout): written into directly.
// A failure before the new bytes reach the old file leaves the old file as it was.
OutputFailure WriteOutputFile(const std::string& Source, const std::string& Destination,
                              const OutputWatch& watch = {});
// The same from the open file source (read from its start, left open), which sourceName
// names in messages.
OutputFailure WriteOutputFile(int source, const std::string& sourceName,
                              const std::string& Destination, const OutputWatch& watch = {});

// Copies the complete file Source into an open descriptor from its current position (for
// example standard output). Name stands for the descriptor in messages.
OutputFailure CopyIntoDescriptor(const std::string& Source, int fd, const std::string& name,
                                 const StopCheck& stop = {});
OutputFailure CopyIntoDescriptor(int source, const std::string& sourceName, int fd,
                                 const std::string& name, const StopCheck& stop = {});

// What WriteOutputFile would fail at for want of a place to write, found before there is
// anything to write: a directory, a directory on the way that is missing or no directory, a
// directory the user may not create a file in, a file the user may not write. Nothing is
// opened or made; a failure that only the write itself meets (a full disk) is found then.
OutputFailure CheckOutputFile(const std::string& Destination);

}  // namespace vantrel
