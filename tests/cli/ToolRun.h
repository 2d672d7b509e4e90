#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vantrel::test {

// How a run of vantrel-compare (or of another program) ended and what it wrote.
struct Outcome {
  int status = -1;  // as a shell reports it: 128 + the number of a signal that ended it
  std::string out;
  std::string err;
};

// A descriptor number that stands for "closed" in Start().
constexpr int kClosed = -2;

struct Launch {
  std::vector<std::string> args;
  std::string cwd = ".";
  std::string tmpdir;         // TMPDIR of the program; the tests' own when empty
  bool unprivileged = false;  // as nobody, through setpriv, when the tests run as root
  std::string program;        // vantrel-compare when empty
};

// Whether Launch::unprivileged can be honoured.
bool CanRunUnprivileged();

// Starts the program with out and err as its standard output and error (kClosed: closed),
// its signals at their defaults. Returns its process id.
pid_t Start(const Launch& launch, int out, int err);

// Waits for the process and returns its status as a shell reports it.
int Finish(pid_t pid);

// Runs the program to its end, capturing both streams.
Outcome RunTool(const Launch& launch);
Outcome RunTool(const std::vector<std::string>& args, const std::string& cwd = ".");

// The entries of a directory other than "." and "..", sorted.
std::vector<std::string> Entries(const std::string& dir);

}  // namespace vantrel::test
