#pragma once

#include <sys/types.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"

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
  // Changes to the tests' own environment: "NAME=VALUE" sets NAME, "NAME" removes it.
  std::vector<std::string> environment;
};

// Whether Launch::unprivileged can be honoured.
bool CanRunUnprivileged();

// Starts the program with out and err as its standard output and error (kClosed: closed),
// its signals at their defaults, as a child of the test (ForkChild in Leftovers.h): killed
// should the test end before Finish. Returns its process id.
pid_t Start(const Launch& launch, int out, int err);

// Waits for the process, at most kChildDeadline, and returns its status as a shell reports it.
int Finish(pid_t pid);

// Runs the program to its end, capturing both streams.
Outcome RunTool(const Launch& launch);
Outcome RunTool(const std::vector<std::string>& args, const std::string& cwd = ".");

// Whether the process comes to sleep in the kernel function `where` within 20 s, as its
// /proc wchan names it: "wait_for_partner" in an open() of a FIFO that no one reads,
// "pipe_write" ("anon_pipe_write" on later kernels) in a write() to a full pipe.
bool WaitsIn(pid_t pid, const std::string& where);

// What a descriptor gives until its end (a pipe's: until every writer has closed it), or
// until a read fails.
std::string ReadAll(int fd);

// The entries of a directory other than "." and "..", sorted.
std::vector<std::string> Entries(const std::string& dir);

// Two empty trees, temp / "a" and temp / "b", and the program's TMPDIR, tmp / "run", all
// reachable by the unprivileged user some tests run as, whose TMPDIR is its own.
class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override;

  Launch Tool(std::vector<std::string> args, bool unprivileged = false) const;
  Outcome Run(std::vector<std::string> args, bool unprivileged = false) const {
    return RunTool(Tool(std::move(args), unprivileged));
  }
  // Fills a with a small tree holding a link, an empty directory and a file two levels down,
  // and b with a copy of it changed in every way a record can tell.
  void MakeChangedPair() const;

  TempDir temp;
  TempDir tmp;
};

}  // namespace vantrel::test
