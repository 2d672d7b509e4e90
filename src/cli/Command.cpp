// What vantrel-compare does, from the arguments to the exit status; main() only calls Main().
#include "Command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CliFrontend.h"
#include "ComparisonRun.h"
#include "CountingFileSystem.h"
#include "FileSystem.h"
#include "Options.h"
#include "Report.h"
#include "Session.h"

namespace {

using vantrel::cli::CliFrontend;

constexpr int kNoDifferences = 0;
constexpr int kDifferences = 1;
constexpr int kTrouble = 2;

void Complain(const std::string& message) {
  std::fprintf(stderr, "vantrel-compare: %s\n", message.c_str());
}

void OnSignal(int) { CliFrontend::Interrupted = 1; }

void CatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

bool CheckDirectory(const std::string& dir) {
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) {
    Complain(dir + ": " + vantrel::ErrorText(errno));
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    Complain(dir + ": " + vantrel::ErrorText(ENOTDIR));
    return false;
  }
  return true;
}

// Copies the built report to standard output.
std::string WriteToStdout(const std::string& path) {
  std::FILE* in = std::fopen(path.c_str(), "rbe");
  if (!in) return "cannot read " + path + ": " + vantrel::ErrorText(errno);
  char buffer[64 * 1024];
  size_t got;
  std::string error;
  while (error.empty() && (got = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
    if (std::fwrite(buffer, 1, got, stdout) != got) {
      error = "cannot write the report to standard output: " + vantrel::ErrorText(errno);
    }
  }
  std::fclose(in);
  if (error.empty() && std::fflush(stdout) != 0) {
    error = "cannot write the report to standard output: " + vantrel::ErrorText(errno);
  }
  return error;
}

int Compare(const vantrel::cli::Options& options) {
  if (!CheckDirectory(options.Dir1) || !CheckDirectory(options.Dir2)) return kTrouble;

  std::unique_ptr<vantrel::FileSystem> disk = vantrel::MakeDiskFileSystem(options.Jobs);
  vantrel::cli::CountingFileSystem fs(*disk);
  bool progress = !options.Quiet && isatty(STDERR_FILENO);
  CliFrontend front(stderr, progress, fs);
  vantrel::Session S(front, fs);

  std::string error = vantrel::CreateWorkDir(S);
  if (!error.empty()) {
    Complain(error);
    return kTrouble;
  }
  CatchInterrupts();

  S.FollowLinks = options.FollowLinks;
  vantrel::ChooseRoots(S, options.Dir1, options.Dir2);
  vantrel::StartNewRun(S);
  front.ClearProgress();

  int status = kNoDifferences;
  if (CliFrontend::Interrupted) {
    Complain("interrupted; no report written");
    status = kTrouble;
  } else {
    error = options.Output.empty() ? vantrel::BuildReport(S) : vantrel::SaveReport(S, options.Output);
    if (error.empty() && options.Output.empty()) error = WriteToStdout(vantrel::ReportPath(S));
    if (!error.empty()) Complain(error);
    bool differences = S.DirMissingCount != 0 || S.FileMissingCount != 0 || S.SizeErrorCount != 0;
    if (!error.empty() || !S.ReadProblems.empty()) {
      status = kTrouble;
    } else if (differences) {
      status = kDifferences;
    }
  }
  error = vantrel::RemoveWorkDir(S);
  if (!error.empty()) {
    Complain(error);
    status = kTrouble;
  }
  return status;
}

}  // namespace

namespace vantrel::cli {

int Main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto options = vantrel::cli::ParseOptions(args, error);
  if (!options) {
    Complain(error);
    std::fputs("Try 'vantrel-compare --help' for more information.\n", stderr);
    return kTrouble;
  }
  if (options->Help) {
    std::fputs(vantrel::cli::kUsage, stdout);
    return kNoDifferences;
  }
  if (options->Version) {
    std::printf("vantrel-compare %s\n", VANTREL_VERSION);
    return kNoDifferences;
  }
  return Compare(*options);
}

}  // namespace vantrel::cli
