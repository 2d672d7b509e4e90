#pragma once

#include <QString>
#include <string>
#include <vector>

// The directories given to the desktop program on its command line, after Qt has taken its
// own options: none, one (the first side) or the two to compare, as a file manager passes the
// folders it opens the program with; --start also starts the run. A listing file or a tree on
// another machine may stand for a directory.
struct StartArguments {
  // The directories, made absolute against the working directory; a remote tree as given.
  std::vector<std::string> Directories;
  // Start the comparison at once (two directories only).
  bool Start = false;
  // Why the arguments were not taken, with the path and the system's reason; empty when
  // they were.
  std::string Problem;
};

// Reads the directories as the system's bytes.
StartArguments ReadStartArguments(const std::vector<std::string>& directories, bool start);

// What the command line asks before any window: the help or the version text, or a mistake
// in the options. Read before the application object exists, so that these work without a
// display. Options of Qt's own (-platform, -display, ...) are left for the application.
struct EarlyAnswer {
  bool Exit = false;
  int Status = 0;
  QString Output;  // for standard output
  QString Error;   // for standard error
};
EarlyAnswer ReadEarlyOptions(int argc, char** argv);

// The whole command line once Qt has taken its own options out of argv (the program's name
// first). A mistake in the options is an EarlyAnswer with Exit set.
StartArguments ReadCommandLine(int argc, char** argv, EarlyAnswer* mistake);
