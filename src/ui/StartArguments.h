#pragma once

#include <string>
#include <vector>

// The directories given to the desktop program on its command line, after Qt has taken its
// own options: none, or the two to compare, as a file manager passes the folders it opens
// the program with.
struct StartArguments {
  // Empty, or the two directories, made absolute against the working directory.
  std::vector<std::string> Directories;
  // Why the arguments were not taken, with the path and the system's reason; empty when
  // they were.
  std::string Problem;
};

// Reads argv[1] to argv[argc - 1] as the system's bytes.
StartArguments ReadStartArguments(int argc, char** argv);
