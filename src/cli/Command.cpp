// What vantrel-compare does, from the arguments to the exit status; main() only calls Main().
#include "Command.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "CliFrontend.h"
#include "ComparisonRun.h"
#include "CountingFileSystem.h"
#include "ExclusionPatterns.h"
#include "FileSystem.h"
#include "Interrupts.h"
#include "ListingFile.h"
#include "ListingFileSystem.h"
#include "ListingSave.h"
#include "Options.h"
#include "OutputFile.h"
#include "Quoting.h"
#include "RecordList.h"
#include "Report.h"
#include "Session.h"
#include "TreeSides.h"

namespace {

using vantrel::QuoteName;
using vantrel::cli::CliFrontend;
namespace Interrupts = vantrel::cli::Interrupts;

constexpr int kNoDifferences = 0;
constexpr int kDifferences = 1;
constexpr int kTrouble = 2;

// One problem, one line: whatever the message holds, it cannot break or forge a line.
void Complain(const std::string& message) {
  std::fprintf(stderr, "vantrel-compare: %s\n", vantrel::OneLine(message).c_str());
}

// The engine's messages begin as sentences do ("Cannot create ..."); a command line's begin
// in lower case, after the program's name.
std::string Uncapitalized(std::string message) {
  if (!message.empty() && message[0] >= 'A' && message[0] <= 'Z') message[0] += 'a' - 'A';
  return message;
}

bool CheckDirectory(const std::string& dir) {
  const std::string refusal = vantrel::DirectoryRefusal(dir);
  if (!refusal.empty()) Complain(refusal);
  return refusal.empty();
}

// The descriptor that path names through the process's own directory of descriptors
// (/dev/stdout, /dev/fd/1, /proc/self/fd/1), or -1. Whatever that descriptor is now (the
// /dev/null put in place of a stream that was closed), the name means the stream.
int DescriptorNamed(std::string path) {
  char* own = realpath("/proc/self/fd", nullptr);
  if (!own) return -1;
  const std::string descriptors = own;
  std::free(own);
  for (int hops = 0; hops < 40; ++hops) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    char* real = realpath(dir.c_str(), nullptr);
    const bool inDescriptors = real && descriptors == real;
    std::free(real);
    if (inDescriptors && !name.empty() && name.size() < 9 &&
        name.find_first_not_of("0123456789") == std::string::npos) {
      return std::stoi(name);
    }
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof target);
    if (length <= 0) return -1;
    const std::string next(target, static_cast<size_t>(length));
    path = next[0] == '/' || slash == std::string::npos ? next : path.substr(0, slash + 1) + next;
  }
  return -1;
}

// The standard stream that path names (/dev/stdout, /dev/fd/2, or the file standard output
// was redirected to), or -1. Written through its own descriptor, the stream keeps its
// position and its append mode, as a redirection of that stream would, and a stream that
// was closed fails as it does without -o.
int StreamNamed(const std::string& path) {
  const int named = DescriptorNamed(path);
  if (named == STDOUT_FILENO || named == STDERR_FILENO) return named;
  struct stat namedSt;
  if (stat(path.c_str(), &namedSt) != 0) return -1;
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat st;
    const int flags = fcntl(fd, F_GETFL);
    if (flags != -1 && (flags & O_ACCMODE) != O_RDONLY && fstat(fd, &st) == 0 &&
        st.st_dev == namedSt.st_dev && st.st_ino == namedSt.st_ino) {
      return fd;
    }
  }
  return -1;
}

// Whether the terminal understands escape sequences: not when TERM says "dumb" or nothing.
bool TerminalTakesEscapes() {
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

void ComplainOfOutput(const vantrel::cli::Options& options, const vantrel::OutputFailure& failure) {
  if (options.Output.empty()) {
    Complain("cannot write the report to standard output: " + vantrel::ErrorText(failure.Error));
  } else {
    Complain(Uncapitalized(failure.Action) + " " + QuoteName(failure.Path) + ": " +
             vantrel::ErrorText(failure.Error));
  }
}

// Whether the report could go where -o asks, judged before the comparison, which may take
// hours: false after a message when it plainly cannot.
bool CheckOutput(const vantrel::cli::Options& options) {
  if (options.Output.empty()) return true;
  vantrel::OutputFailure failure;
  if (const int stream = StreamNamed(options.Output); stream >= 0) {
    const int flags = fcntl(stream, F_GETFL);
    if (flags == -1 || (flags & O_ACCMODE) == O_RDONLY)
      failure = {"Cannot write", options.Output, EBADF};
  } else {
    failure = vantrel::CheckOutputFile(options.Output);
  }
  if (failure.Failed()) ComplainOfOutput(options, failure);
  return !failure.Failed();
}

vantrel::ListFormat ListFormatOf(vantrel::cli::OutputFormat format) {
  return format == vantrel::cli::OutputFormat::Json ? vantrel::ListFormat::Json
                                                    : vantrel::ListFormat::Tsv;
}

// Writes the built report to standard output or to the file asked for. Returns false when it
// could not be written; a reader that went away (a broken pipe) is not worth a message.
bool DeliverReport(vantrel::Session& S, const vantrel::cli::Options& options) {
  const std::string notBuilt = options.Format == vantrel::cli::OutputFormat::Report
                                   ? vantrel::BuildReport(S)
                                   : vantrel::WriteRecordList(S, ListFormatOf(options.Format));
  if (!notBuilt.empty()) {
    Complain(Uncapitalized(notBuilt));
    return false;
  }
  const int report = vantrel::OpenReport(S);
  if (report < 0) {
    Complain("cannot read " + vantrel::ReportPath(S) + ": " + vantrel::ErrorText(errno));
    return false;
  }
  // From here on a broken pipe is a failed write, not a signal.
  std::signal(SIGPIPE, SIG_IGN);
  const vantrel::StopCheck stopped = [] { return Interrupts::Caught() != 0; };
  const std::string reportPath = vantrel::ReportPath(S);
  const int stream = options.Output.empty() ? STDOUT_FILENO : StreamNamed(options.Output);
  const vantrel::OutputFailure failure =
      stream >= 0
          ? vantrel::CopyIntoDescriptor(report, reportPath, stream, options.Output, stopped)
          : vantrel::WriteOutputFile(report, reportPath, options.Output, Interrupts::WatchOutput());
  close(report);
  if (!failure.Failed()) return true;
  if (failure.Error == EPIPE || failure.Error == vantrel::kOutputStopped) return false;
  ComplainOfOutput(options, failure);
  return false;
}

// The --exclude patterns and those of the --exclude-from files; false after a message when
// a file cannot be read or a pattern cannot be used.
bool CollectPatterns(const vantrel::cli::Options& options, std::vector<std::string>& patterns) {
  for (const std::string& pattern : options.Excludes) {
    const std::string refusal = vantrel::PatternRefusal(pattern);
    if (!refusal.empty()) {
      Complain("--exclude '" + pattern + "': " + refusal);
      return false;
    }
  }
  patterns = options.Excludes;
  for (const std::string& file : options.ExcludeFiles) {
    const std::string error = vantrel::ReadPatternFile(file, patterns);
    if (!error.empty()) {
      Complain(error);
      return false;
    }
  }
  return true;
}

// "6 directories missing, ..., 120 excluded (2.3 s)": what the run found, at its end. The
// contents that differ are counted only where they were compared.
void PrintSummary(const vantrel::Session& S, bool excluding, double seconds) {
  auto count = [](int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  std::string line = count(S.Result.DirMissingCount, "directory missing", "directories missing") +
                     ", " + count(S.Result.FileMissingCount, "file missing", "files missing") +
                     ", " + count(S.Result.SizeErrorCount, "size differs", "sizes differ") + ", ";
  if (S.Result.Compared(vantrel::ErrorKind::FileContent)) {
    line += count(S.Result.ContentErrorCount, "content differs", "contents differ") + ", ";
  }
  if (S.Result.Compared(vantrel::ErrorKind::FileTime)) {
    line += count(S.Result.TimeErrorCount, "time differs", "times differ") + ", ";
  }
  line += count(vantrel::UnreadableCount(S), "entry not read", "entries not read");
  if (excluding) line += ", " + std::to_string(S.Result.ExcludedCount) + " excluded";
  char elapsed[32];
  std::snprintf(elapsed, sizeof elapsed, " (%.1f s)", seconds);
  line += elapsed;
  if (S.Result.LastRunEnd != vantrel::RunEnd::Completed) line += "; the comparison is not complete";
  std::fprintf(stderr, "vantrel-compare: %s\n", line.c_str());
}

// What the client of a remote tree tells: each line its far side writes on standard error is
// said on ours after the host's name, and the watcher kills it where a signal ends the run.
vantrel::RemoteHooks CliHooks(const std::string& host) {
  vantrel::RemoteHooks hooks;
  hooks.Said = [host](const std::string& line) {
    std::fprintf(stderr, "vantrel-compare: %s: %s\n", vantrel::OneLine(host).c_str(),
                 vantrel::OneLine(line).c_str());
  };
  hooks.Running = [](pid_t pid) { Interrupts::WatchChild(pid); };
  return hooks;
}

// Starts the client of each side on another machine; when one cannot be started, or sends
// no digests where contents are compared, those started are ended and false is returned
// after a message.
bool StartRemotes(const vantrel::cli::Options& options, const std::vector<std::string>& patterns,
                  vantrel::TreeSide (&sides)[2]) {
  for (int t = 0; t < 2; ++t) {
    if (!sides[t].Remote) continue;
    const std::string& named = t == 0 ? options.Dir1 : options.Dir2;
    const std::vector<std::string> arguments = vantrel::SshArguments(
        *sides[t].Remote, options.RemoteCommand,
        vantrel::ListingOptions(options.FollowLinks, options.Content, patterns));
    std::string failure;
    bool started = vantrel::StartRemoteSide(sides[t], named, arguments,
                                            CliHooks(sides[t].Remote->Host), failure);
    if (started && options.Content && !sides[t].Listing->Header().Contents) {
      sides[t].Client->Finish(true);
      failure = "--content: " + QuoteName(named) +
                ": the program on the far side sent no digests of contents (it is older than "
                "this one)";
      started = false;
    }
    if (!started) {
      Complain(failure);
      for (auto& side : sides)
        side.Client.reset();
      return false;
    }
  }
  return true;
}

// The run's options and roots; a side that is a listing stands for its tree, under the
// root path it recorded.
void PrepareRun(vantrel::Session& S, const vantrel::cli::Options& options,
                std::vector<std::string> patterns, const vantrel::TreeSide (&sides)[2]) {
  S.Options.FollowLinks = options.FollowLinks;
  S.Options.CompareContents = options.Content;
  S.Options.ContentJobs = options.Jobs;
  S.Options.CompareTimes = options.Times;
  S.Options.TimeTolerance = options.TimeTolerance;
  S.Options.CaseSensitive = options.CaseSensitive;
  S.Options.UnicodeEquivalent = options.UnicodeEquivalent;
  S.Options.ExcludePatterns = vantrel::ExclusionPatterns(std::move(patterns));
  vantrel::ChooseRoots(S, options.Dir1, options.Dir2);
  vantrel::UseSides(S, sides);
}

// The exit status of a run whose report was delivered or not, before the work directory
// is removed.
int RunStatus(const vantrel::Session& S, bool delivered) {
  bool differences = S.Result.DirMissingCount != 0 || S.Result.FileMissingCount != 0 ||
                     S.Result.SizeErrorCount != 0 || S.Result.ContentErrorCount != 0 ||
                     S.Result.TimeErrorCount != 0;
  if (!delivered || !S.Result.ReadProblems.empty() ||
      S.Result.LastRunEnd != vantrel::RunEnd::Completed) {
    return kTrouble;
  }
  return differences ? kDifferences : kNoDifferences;
}

// A signal caught during the run ends the program by it, saying so when it kept the report
// from being written.
void EndByCaughtSignal(bool delivered) {
  if (int sig = Interrupts::Caught()) {
    if (!delivered) {
      Complain(std::string("interrupted by SIG") + sigabbrev_np(sig) + "; no report written");
    }
    Interrupts::EndBySignal(sig);
  }
}

int Compare(const vantrel::cli::Options& options) {
  vantrel::TreeSide sides[2];
  for (int t = 0; t < 2; ++t) {
    std::string failure;
    if (!vantrel::OpenSide(t == 0 ? options.Dir1 : options.Dir2, sides[t], failure)) {
      Complain(failure);
      return kTrouble;
    }
  }
  for (int t = 0; t < 2; ++t) {
    if (options.Content && sides[t].Listing && !sides[t].Listing->Header().Contents) {
      Complain("--content: " + QuoteName(t == 0 ? options.Dir1 : options.Dir2) +
               " is a listing made without --content, which holds no digests of contents");
      return kTrouble;
    }
  }
  std::vector<std::string> patterns;
  if (!CollectPatterns(options, patterns) || !CheckOutput(options)) return kTrouble;
  for (int t = 0; t < 2; ++t) {
    if (sides[t].Listing && !sides[t].Remote) {
      // A listing scanned otherwise than this comparison scans is told of; the run goes on.
      for (const std::string& note :
           vantrel::ListingOptionNotes(sides[t].Listing->Header(), options.FollowLinks, patterns)) {
        Complain(QuoteName(t == 0 ? options.Dir1 : options.Dir2) + " " + note);
      }
    }
  }

  // The watcher first: where the system gives few threads, it matters more than a reader.
  // Where it gives none, the comparison runs on this one thread alone, and says so.
  if (const int noThread = Interrupts::Catch()) {
    Complain("cannot start a thread (" + vantrel::ErrorText(noThread) +
             "); comparing on one thread");
  }
  if (!StartRemotes(options, patterns, sides)) {
    if (int sig = Interrupts::Caught()) Interrupts::EndBySignal(sig);
    return kTrouble;
  }
  std::unique_ptr<vantrel::FileSystem> disk = vantrel::MakeDiskFileSystem(options.Jobs);
  vantrel::cli::CountingFileSystem fs(*disk);
  bool progress = !options.Quiet && isatty(STDERR_FILENO);
  CliFrontend front(stderr, progress, TerminalTakesEscapes(), fs);
  vantrel::Session S(front, fs);

  std::string error = vantrel::CreateWorkDir(S);
  if (!error.empty()) {
    Complain(Uncapitalized(error));
    if (int sig = Interrupts::Caught()) Interrupts::EndBySignal(sig);
    return kTrouble;
  }
  Interrupts::GuardedWorkDir workDir(S);

  PrepareRun(S, options, std::move(patterns), sides);
  const auto started = std::chrono::steady_clock::now();
  vantrel::StartNewRun(S);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  front.ClearProgress();
  for (const std::string& message : vantrel::EndSides(sides))
    Complain(message);

  const bool delivered = !Interrupts::Caught() && DeliverReport(S, options);
  int status = RunStatus(S, delivered);
  error = workDir.Remove();
  if (!error.empty()) {
    Complain(Uncapitalized(error));
    status = kTrouble;
  }
  // The summary follows a delivered report only: a reader that went away early (| head) hears
  // nothing more.
  if (!options.Quiet && delivered && !Interrupts::Caught()) {
    PrintSummary(S, !S.Options.ExcludePatterns.empty(), took.count());
  }
  EndByCaughtSignal(delivered);
  return status;
}

// What saving a listing tells: each entry that cannot be read, as a comparison does; a
// signal caught is a stop.
class SaveListener : public vantrel::RunListener {
 public:
  bool Yield(float /*progress*/) override { return Interrupts::Caught() != 0; }
  void ProblemMet(const vantrel::ReadProblem& problem) override {
    std::fprintf(stderr, "vantrel-compare: %s: %s\n", QuoteName(problem.Path).c_str(),
                 vantrel::MessageReason(problem).c_str());
  }
};

// --save-listing FILE DIR. FILE is written beside itself under a temporary name and put in
// place only when the listing is whole; "-" is standard output, which a reader sees cut short
// (no end record) when the scan fails. Entries that cannot be read are in the listing and
// said on standard error; the status is 0 once the listing is whole.
int SaveListingOf(const vantrel::cli::Options& options) {
  if (!CheckDirectory(options.Dir1)) return kTrouble;
  std::vector<std::string> patterns;
  if (!CollectPatterns(options, patterns)) return kTrouble;
  Interrupts::Catch();
  const bool toStandardOutput = options.SaveListing == "-";
  const std::string name = toStandardOutput ? "standard output" : options.SaveListing;
  std::unique_ptr<vantrel::FileSystem> disk = vantrel::MakeDiskFileSystem(options.Jobs);
  SaveListener listener;
  vantrel::Session S(listener, *disk);
  S.Options.FollowLinks = options.FollowLinks;
  S.Options.CompareContents = options.Content;
  S.Options.ContentJobs = options.Jobs;
  S.Options.ExcludePatterns = vantrel::ExclusionPatterns(std::move(patterns));
  S.Tree[0].RootPath = vantrel::MakeRootPath(options.Dir1);
  bool whole;
  if (toStandardOutput) {
    vantrel::ListingWriter writer(STDOUT_FILENO);
    whole = vantrel::SaveListing(S, options.Dir1, writer, name);
  } else {
    // The watcher removes the temporary file where a signal's grace runs out before it is in
    // place.
    vantrel::OutputFailure failure;
    whole = vantrel::SaveListingFile(S, options.Dir1, options.SaveListing,
                                     Interrupts::WatchOutput(), failure);
    if (failure.Failed()) {
      Complain(Uncapitalized(failure.Action) + " " + QuoteName(failure.Path) + ": " +
               vantrel::ErrorText(failure.Error));
    }
  }
  if (int sig = Interrupts::Caught()) Interrupts::EndBySignal(sig);
  if (S.Result.RunFailure && S.Result.RunFailure->Path == name &&
      S.Result.RunFailure->Error != EPIPE) {
    Complain("cannot write the listing to " + QuoteName(name) + ": " +
             vantrel::MessageReason(*S.Result.RunFailure));
  }
  return whole ? kNoDifferences : kTrouble;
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
  if (options->Help || options->Version) {
    if (options->Help) {
      std::fputs(vantrel::cli::kUsage, stdout);
    } else {
      std::printf(
          "vantrel-compare (Vantrel) %s\n"
          "Copyright (C) 2026 The Vantrel developers.\n"
          "License MIT: <https://opensource.org/licenses/MIT>.\n"
          "This is free software: you are free to change and redistribute it.\n"
          "There is NO WARRANTY, to the extent permitted by law.\n",
          VANTREL_VERSION);
    }
    // A help longer than the stream's buffer fails in its first write, before the flush.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return kNoDifferences;
    Complain(std::string("cannot write to standard output: ") + vantrel::ErrorText(errno));
    return kTrouble;
  }
  // Memory that runs out in a run ends it as not complete; anywhere else (the report, say)
  // the work directory goes with the session, and this is said.
  try {
    if (!options->SaveListing.empty()) return SaveListingOf(*options);
    return Compare(*options);
  } catch (const std::bad_alloc&) {
    Complain("out of memory: " + vantrel::ErrorText(ENOMEM));
    return kTrouble;
  }
}

}  // namespace vantrel::cli
