// Sweeps over a small pair of trees on disk: every call of the file system failing in turn,
// and a stop at every step of a run. Whatever fails or stops, the run says so, records only
// what a clean run records, leaves its files complete and well-formed, and its work
// directory can be removed.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "ComparisonRun.h"
#include "ErrorFiles.h"
#include "OptionsInForce.h"
#include "PrefetchingFileSystem.h"
#include "RecordStore.h"
#include "RecordText.h"
#include "Report.h"
#include "RunSupport.h"
#include "TestSupport.h"

namespace vantrel::test {
namespace {

// A call of the file system a run can meet a failure in: the listing of a directory, the
// examining of one entry of a listing (its kind, its length, where a link leads), and where
// contents are compared the opening and the reading of a file and the reading of a link.
struct CallPoint {
  enum Kind { ListDirectory, ExamineEntry, OpenFile, ReadFile, ReadLink } kind = ListDirectory;
  std::string path;        // the directory listed, or the file or link
  std::string name;        // the entry, when examining one
  bool directory = false;  // the entry examined is a directory

  bool OfContents() const { return kind == OpenFile || kind == ReadFile || kind == ReadLink; }

  // The path a problem of the failed call is told under.
  std::string ProblemPath() const { return kind == ExamineEntry ? path + name : path; }
  bool operator<(const CallPoint& other) const {
    return std::tie(kind, path, name) < std::tie(other.kind, other.path, other.name);
  }
};

// Error 0 stands for memory that runs out.
constexpr int kOutOfMemory = 0;
constexpr int kFailures[] = {EACCES, EIO, ENOENT, ENOMEM, ELOOP, kOutOfMemory};

// Passes every call on to the disk, notes the call points it meets and fails one of them
// with a chosen error. It sits below the threads that read ahead, which call it at once.
class FailingFileSystem : public FileSystem {
 public:
  explicit FailingFileSystem(FileSystem& inner) : inner_(inner) {}

  void Fail(const CallPoint& point, int error) {
    std::lock_guard lock(mutex_);
    failing_ = point;
    error_ = error;
    armed_ = true;
  }
  void Heal() {
    std::lock_guard lock(mutex_);
    armed_ = false;
  }
  std::set<CallPoint> Met() {
    std::lock_guard lock(mutex_);
    return met_;
  }
  void Forget() {
    std::lock_guard lock(mutex_);
    met_.clear();
  }

  Listing List(const std::string& dirPath, const ListRequest& request) override {
    if (Failing({CallPoint::ListDirectory, dirPath, "", true})) {
      Listing failed;
      failed.Error = Error();
      return failed;
    }
    // Every entry is asked for as listed, so that each one's examination can fail.
    ListRequest asListed = request;
    asListed.KeepFiles = false;
    Listing listing = inner_.List(dirPath, asListed);
    std::lock_guard lock(mutex_);
    met_.insert({CallPoint::ListDirectory, dirPath, "", true});
    for (ListedEntry& entry : listing.Entries) {
      if (entry.Name == "." || entry.Name == "..") continue;
      const CallPoint point{CallPoint::ExamineEntry, dirPath, entry.Name,
                            entry.Kind == EntryKind::Directory};
      met_.insert(point);
      if (!armed_ || failing_.kind != CallPoint::ExamineEntry || failing_.path != dirPath ||
          failing_.name != entry.Name) {
        continue;
      }
      if (error_ == kOutOfMemory) throw std::bad_alloc();
      // As the disk fails: the length of a file is lost, and of anything else its kind.
      entry.Error = error_;
      entry.Length = 0;
      if (entry.Kind != EntryKind::File) entry.Kind = EntryKind::Unknown;
    }
    return listing;
  }
  void NewRun(const std::vector<std::string>& roots) override { inner_.NewRun(roots); }
  Listing Identify(const std::string& dirPath) override { return inner_.Identify(dirPath); }

  OpenedContents OpenContents(const std::string& path, const ContentRequest& request) override {
    const CallPoint point{CallPoint::OpenFile, path};
    if (Failing(point)) {
      OpenedContents failed;
      failed.Error = Error();
      return failed;
    }
    OpenedContents opened = inner_.OpenContents(path, request);
    std::lock_guard lock(mutex_);
    met_.insert(point);
    if (opened.Handle >= 0) {
      opened_[opened.Handle] = path;
      met_.insert({CallPoint::ReadFile, path});
    }
    return opened;
  }
  int64_t ReadContents(int handle, int64_t offset, char* into, size_t size) override {
    if (Failing({CallPoint::ReadFile, PathOf(handle)})) {
      errno = Error();
      return -1;
    }
    return inner_.ReadContents(handle, offset, into, size);
  }
  int64_t DataFrom(int handle, int64_t offset) override { return inner_.DataFrom(handle, offset); }
  int StampContents(int handle, FileStamp& stamp) override {
    return inner_.StampContents(handle, stamp);
  }
  void CloseContents(int handle) override {
    {
      std::lock_guard lock(mutex_);
      opened_.erase(handle);
    }
    inner_.CloseContents(handle);
  }
  int ReadLinkText(const std::string& path, std::string& text) override {
    const CallPoint point{CallPoint::ReadLink, path};
    if (Failing(point)) return Error();
    {
      std::lock_guard lock(mutex_);
      met_.insert(point);
    }
    return inner_.ReadLinkText(path, text);
  }

 private:
  std::string PathOf(int handle) {
    std::lock_guard lock(mutex_);
    const auto found = opened_.find(handle);
    return found == opened_.end() ? std::string() : found->second;
  }
  bool Failing(const CallPoint& point) {
    std::lock_guard lock(mutex_);
    if (!armed_ || failing_.kind != point.kind || failing_.path != point.path) return false;
    if (error_ == kOutOfMemory) throw std::bad_alloc();
    return true;
  }
  int Error() {
    std::lock_guard lock(mutex_);
    return error_;
  }

  FileSystem& inner_;
  std::mutex mutex_;
  std::set<CallPoint> met_;
  std::map<int, std::string> opened_;  // the path of each file open for its contents
  CallPoint failing_;
  int error_ = 0;
  bool armed_ = false;
};

// The pair: every kind of record, a directory on each side only (with a directory inside
// one), files at the roots and deeper, and a link to a file on both sides.
struct Pair {
  TempDir disk;
  std::string root1 = disk / "R/";
  std::string root2 = disk / "S/";

  Pair() {
    for (const std::string& root : {root1, root2}) {
      for (const char* dir : {"", "a", "a/sub", "b"})
        MakeDir(root + dir);
      WriteFile(root + "same", "1");
      WriteFile(root + "a/f1", "1");
      WriteFile(root + "a/sub/g", "1");
      EXPECT_EQ(symlink("f1", (root + "a/ln").c_str()), 0);
    }
    WriteFile(root1 + "top", "123");
    WriteFile(root2 + "top", "1234");
    WriteFile(root1 + "a/f2", "12");
    WriteFile(root2 + "a/f2", "12345");
    WriteFile(root2 + "a/f3", "1");
    WriteFile(root1 + "b/h", "1");
    MakeDir(root1 + "only1");
    MakeDir(root1 + "only1/deep");
    WriteFile(root1 + "only1/x", "1");
    WriteFile(root1 + "only1/deep/y", "1");
    MakeDir(root2 + "only2");
    WriteFile(root2 + "only2/z", "1");
  }
};

// One way of reading: on the run's own thread or with readers, links followed or not,
// contents compared or not.
struct Mode {
  int readers = 0;
  bool followLinks = false;
  bool contents = false;
};

std::ostream& operator<<(std::ostream& out, const Mode& mode) {
  return out << (mode.readers ? "with readers" : "on the run's thread")
             << (mode.followLinks ? ", links followed" : "")
             << (mode.contents ? ", contents compared" : "");
}

// The records of a kind's store, in order; a store that cannot be read whole gives none.
std::vector<ErrorRecord> StoredRecords(const Session& S, ErrorKind kind, std::string& problem) {
  std::vector<ErrorRecord> records;
  RecordReader reader(RecordStorePath(S, kind));
  for (ErrorRecord record; reader.Next(record);)
    records.push_back(record);
  if (!reader.Error().empty())
    problem += "store of kind " + std::to_string(KindNumber(kind)) + ": " + reader.Error() + "\n";
  return records;
}

std::string Heading(const std::string& name) {
  return CrLfLines({"", std::string(20, '-') + "  " + name, "", "", ""});
}

const char* const kHeadings[] = {"DIRECTORY MISSING ERRORS", "FILE MISSING ERRORS",
                                 "FILE SIZE ERRORS", "FILE CONTENT ERRORS"};

// The kinds the run compared, in the report's order.
std::vector<ErrorKind> CompareKinds(const Session& S) {
  std::vector<ErrorKind> kinds;
  for (ErrorKind kind : kAllErrorKinds) {
    if (S.Result.Compared(kind)) kinds.push_back(kind);
  }
  return kinds;
}

// What is wrong with the files of a finished run, or nothing: each error file holds exactly
// its store's records, as many as its counter says, each whole; the report has every section
// in its place, each kind's records whole and numbered from 1, the problems met and, for a
// run that did not complete, why.
std::string Malformed(Session& S, const RunOutcome& outcome) {
  std::string problem;
  for (ErrorKind kind : CompareKinds(S)) {
    const std::vector<ErrorRecord> records = StoredRecords(S, kind, problem);
    std::string text;
    for (size_t k = 0; k < records.size(); ++k)
      text += RecordText(records[k], static_cast<int32_t>(k + 1));
    if (ReadFile(ErrorFilePath(S, kind)) != text) {
      problem += "error file " + std::to_string(KindNumber(kind)) + " is not its store\n";
    }
    if (records.size() != static_cast<size_t>(outcome.Count(kind))) {
      problem += "kind " + std::to_string(KindNumber(kind)) + ": " +
                 std::to_string(records.size()) + " records, counted " +
                 std::to_string(outcome.Count(kind)) + "\n";
    }
  }
  const std::string built = BuildReport(S);
  if (!built.empty()) return problem + "report: " + built + "\n";
  const std::string report = ReadFile(ReportPath(S));
  size_t at = 0;
  auto expect = [&](const std::string& text, const std::string& what) {
    if (report.compare(at, text.size(), text) == 0) {
      at += text.size();
    } else {
      problem += "report: no " + what + " at byte " + std::to_string(at) + "\n";
    }
  };
  for (ErrorKind kind : CompareKinds(S)) {
    const std::string heading = kHeadings[KindNumber(kind) - 1];
    expect(Heading(heading), heading);
    if (outcome.Count(kind) == 0) {
      expect(CrLfLines({std::string(28, ' ') + "NO " + heading + " FOUND", ""}), "nothing found");
      continue;
    }
    for (int32_t number = 1; number <= outcome.Count(kind); ++number) {
      expect(NumberField(number), "record " + std::to_string(number) + " of " + heading);
      const size_t end = report.find("\r\n\r\n", at);
      if (end == std::string::npos) return problem + "report: a record cut short\n";
      at = end + 4;
    }
  }
  if (!S.Result.ReadProblems.empty()) {
    expect(Heading("ENTRIES THAT COULD NOT BE READ"), "problem section");
    for (const ReadProblem& met : S.Result.ReadProblems)
      expect(CrLfLines({"\"   " + met.Path + "   \"    " + met.Reason}), "problem " + met.Path);
    expect("\r\n", "end of the problems");
  }
  if (outcome.End != RunEnd::Completed) {
    expect(Heading("COMPARISON NOT COMPLETE") + CrLfLines({"   " + NotCompleteReason(S), ""}),
           "not-complete section");
  }
  const std::vector<std::string> options = OptionsInForce(S.Result);
  if (!options.empty()) {
    std::string section = Heading("OPTIONS IN FORCE");
    for (const std::string& option : options)
      section += CrLfLines({"   " + option});
    expect(section + "\r\n", "options section");
  }
  if (at != report.size()) problem += "report: more after its end\n";
  return problem;
}

// A run of the pair in a mode, with what a sweep compares.
struct RunSeen {
  RunOutcome outcome;
  std::vector<ReadProblem> problems;
  std::map<ErrorKind, std::vector<ErrorRecord>> records;
  std::string malformed;
  bool workDirRemoved = false;
  int64_t yields = 0;
};

// A new session runs the pair once, with its work directory beside the trees; at every yield
// of the run, onYield is called with the session and the yield's number.
RunSeen RunPair(FileSystem& fs, const Pair& pair, const Mode& mode, int64_t stopAt = 0,
                const std::function<void(Session&, int64_t)>& onYield = {}) {
  RunSeen run;
  TestListener listener;
  Session S(listener, fs);
  if (onYield) listener.OnYield = [&](int64_t yield) { onYield(S, yield); };
  if (!CreateWorkDir(S, pair.disk.Path()).empty()) {
    run.malformed = "no work directory";
    return run;
  }
  S.Options.FollowLinks = mode.followLinks;
  S.Options.CompareContents = mode.contents;
  if (stopAt > 0) listener.StopAtYield(stopAt);
  StartRun(S, pair.root1, pair.root2);
  run.outcome = listener.Outcomes.back();
  run.problems = S.Result.ReadProblems;
  run.yields = listener.Yields;
  for (ErrorKind kind : CompareKinds(S))
    run.records[kind] = StoredRecords(S, kind, run.malformed);
  run.malformed += Malformed(S, run.outcome);
  run.workDirRemoved = RemoveWorkDir(S).empty() && !Exists(S.WorkDir);
  return run;
}

// Every record of a kind is one the clean run has too.
std::string Invented(const RunSeen& run, const RunSeen& clean) {
  std::string invented;
  for (const auto& [kind, records] : clean.records) {
    std::vector<ErrorRecord> left = records;
    for (const ErrorRecord& record : run.records.at(kind)) {
      auto found = std::find(left.begin(), left.end(), record);
      if (found == left.end()) {
        invented += "a record the clean run does not have: " + record.PathA + "\n";
      } else {
        left.erase(found);
      }
    }
  }
  return invented;
}

// A failed call below a directory on one side only, or of a file there, may go unnoticed:
// nothing there is compared. Every other failure is told.
bool MayGoUnnoticed(const CallPoint& point, const RunSeen& clean) {
  for (const ErrorRecord& missing : clean.records.at(ErrorKind::DirectoryMissing)) {
    const bool below = point.path.compare(0, missing.PathA.size(), missing.PathA) == 0;
    if (below && point.kind == CallPoint::ExamineEntry && !point.directory) return true;
  }
  return false;
}

// What is wrong with the run in which point failed with error, or nothing.
std::string Judge(const RunSeen& run, const RunSeen& clean, const CallPoint& point, int error) {
  std::string wrong = run.malformed + Invented(run, clean);
  if (!run.workDirRemoved) wrong += "the work directory could not be removed\n";
  if (run.outcome.End == RunEnd::Stopped) wrong += "a run stopped that nobody stopped\n";
  const bool failed = run.outcome.End == RunEnd::Failed;
  if (error == kOutOfMemory) {
    if (!failed || run.outcome.FailureReason != ErrorText(ENOMEM)) {
      wrong += "memory that ran out did not end the run\n";
    }
    return wrong;
  }
  const ReadProblem told{point.ProblemPath(), ErrorText(error)};
  const bool listed = std::count(run.problems.begin(), run.problems.end(), told) == 1;
  const bool unnoticed =
      run.problems.empty() && run.outcome.End == RunEnd::Completed && Invented(clean, run).empty();
  if (!failed && !listed && !(unnoticed && MayGoUnnoticed(point, clean))) {
    wrong += "the failure is not told as " + told.Path + ": " + told.Reason + "\n";
  }
  return wrong;
}

std::vector<Mode> Modes() {
  return {{0, false}, {3, false}, {0, true}, {3, true}};
}

// Every call a clean run makes, failing in turn with each error: at -j 1 and with readers,
// links followed or not; and with contents compared, every call that reads them.
TEST(Sweep, EveryFailureAtEveryCall) {
  const Pair pair;
  PosixFileSystem disk;
  FailingFileSystem failing(disk);
  int points = 0;
  std::vector<Mode> modes = Modes();
  modes.insert(modes.end(), {{0, false, true}, {3, true, true}});
  for (const Mode& mode : modes) {
    SCOPED_TRACE(testing::Message() << mode);
    std::unique_ptr<PrefetchingFileSystem> ahead;
    if (mode.readers > 0) ahead = std::make_unique<PrefetchingFileSystem>(failing, mode.readers);
    FileSystem& fs = ahead ? static_cast<FileSystem&>(*ahead) : failing;
    failing.Heal();
    failing.Forget();
    const RunSeen clean = RunPair(fs, pair, mode);
    ASSERT_EQ(clean.outcome.End, RunEnd::Completed);
    ASSERT_TRUE(clean.problems.empty());
    ASSERT_EQ(clean.malformed, "");
    ASSERT_GE(clean.outcome.DirMissingCount + clean.outcome.FileMissingCount, 4);
    ASSERT_EQ(clean.outcome.SizeErrorCount, 2);

    for (const CallPoint& point : failing.Met()) {
      // The listings are swept without contents; with them, what reads contents.
      if (mode.contents != point.OfContents()) continue;
      ++points;
      for (int error : kFailures) {
        failing.Fail(point, error);
        const RunSeen run = RunPair(fs, pair, mode);
        EXPECT_EQ(Judge(run, clean, point, error), "")
            << (point.kind == CallPoint::ListDirectory ? "listing " : "examining ")
            << point.ProblemPath() << " failing with "
            << (error == kOutOfMemory ? "no memory" : ErrorText(error));
      }
    }
    failing.Heal();
  }
  // Listings and entries of both trees, in four modes.
  EXPECT_GE(points, 4 * 30);
}

// A stop at every step of a run, on the run's own thread and with readers: each kind's
// records are the first of that kind in a full run, the files agree with the counts and are
// whole, and the report says that the comparison is not complete.
TEST(Sweep, AStopAtEveryStep) {
  const Pair pair;
  for (const Mode& mode : Modes()) {
    SCOPED_TRACE(testing::Message() << mode);
    std::unique_ptr<FileSystem> disk = MakeDiskFileSystem(mode.readers > 0 ? mode.readers : 1);
    const RunSeen full = RunPair(*disk, pair, mode);
    ASSERT_EQ(full.outcome.End, RunEnd::Completed);
    ASSERT_GT(full.yields, 50);
    for (int64_t k = 1; k <= full.yields; ++k) {
      const RunSeen run = RunPair(*disk, pair, mode, k);
      std::string wrong = run.malformed;
      if (run.outcome.End != RunEnd::Stopped) wrong += "not told as stopped\n";
      if (!run.workDirRemoved) wrong += "the work directory could not be removed\n";
      for (const auto& [kind, all] : full.records) {
        const std::vector<ErrorRecord>& some = run.records.at(kind);
        if (some.size() > all.size() || !std::equal(some.begin(), some.end(), all.begin())) {
          wrong +=
              "kind " + std::to_string(KindNumber(kind)) + " is not a start of the full run's\n";
        }
      }
      EXPECT_EQ(wrong, "") << "stopped at step " << k << " of " << full.yields;
    }
  }
}

// What is wrong with a run whose writes may have failed with error, or nothing: a run that
// could not write its records ends as one that did not complete, for that reason; its files
// hold the first records of a full run, each whole and as many as counted; a report that
// cannot be written is said to be so.
std::string JudgeWriteFailure(RunSeen run, const RunSeen& clean, int error) {
  const size_t report = run.malformed.find("report: Cannot write the report");
  if (report != std::string::npos &&
      run.malformed.find(ErrorText(error), report) != std::string::npos) {
    run.malformed.erase(report);
  }
  std::string problem = run.malformed + Invented(run, clean);
  if (!run.workDirRemoved) problem += "the work directory could not be removed\n";
  const bool failed = run.outcome.End == RunEnd::Failed;
  if (failed != (run.outcome.FailureReason == ErrorText(error))) {
    problem += "ended as " + run.outcome.FailureReason + "\n";
  }
  for (const auto& [kind, all] : clean.records) {
    const std::vector<ErrorRecord>& some = run.records.at(kind);
    if (some.size() > all.size() || !std::equal(some.begin(), some.end(), all.begin())) {
      problem += "not the first records\n";
    }
    if (!failed && some.size() != all.size()) problem += "records lost without a failure\n";
  }
  return problem;
}

// A disk that is full at the k-th byte of every file the run writes (a limit of the file
// size): for every k up to the length of the longest file of records, and at the report's
// last byte.
TEST(Sweep, TheDiskFullAtEveryByte) {
  const Pair pair;
  std::unique_ptr<FileSystem> disk = MakeDiskFileSystem(1);
  const RunSeen clean = RunPair(*disk, pair, Mode{});
  ASSERT_EQ(clean.malformed, "");
  TestListener listener;
  Session S(listener, *disk);
  ASSERT_EQ(CreateWorkDir(S, pair.disk.Path()), "");
  StartRun(S, pair.root1, pair.root2);
  ASSERT_EQ(BuildReport(S), "");
  std::vector<rlim_t> limits;
  size_t longest = 0;
  for (const auto& entry : std::filesystem::directory_iterator(S.WorkDir)) {
    if (entry.path().filename() != "result.txt") longest = std::max(longest, entry.file_size());
  }
  for (rlim_t k = 0; k <= longest + 1; ++k)
    limits.push_back(k);
  const rlim_t report = ReadFile(ReportPath(S)).size();
  limits.insert(limits.end(), {report - 1, report});
  ASSERT_EQ(RemoveWorkDir(S), "");

  ExpectInChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> wrong;
    for (rlim_t k : limits) {
      rlimit limit{k, RLIM_INFINITY};
      setrlimit(RLIMIT_FSIZE, &limit);
      RunSeen run = RunPair(*disk, pair, Mode{});
      limit.rlim_cur = RLIM_INFINITY;
      setrlimit(RLIMIT_FSIZE, &limit);
      std::string problem;
      if (run.records.empty()) {
        // The work directory itself could not be made: nothing of it is left.
        if (std::distance(std::filesystem::directory_iterator(pair.disk.Path()),
                          std::filesystem::directory_iterator()) != 2) {
          problem = "a work directory left that could not be made\n";
        }
      } else {
        problem = JudgeWriteFailure(run, clean, EFBIG);
      }
      if (!problem.empty()) wrong.push_back("full at byte " + std::to_string(k) + ": " + problem);
    }
    for (const std::string& line : wrong)
      std::fprintf(stderr, "%s", line.c_str());
    return wrong.empty();
  });
}

// Each file the run writes its records to failing from a step of the run on, as on a disk
// that fills up then: the first step, and the step of every record and the one after it (a
// file is written at those steps only, so a failure from any other step is one of these).
TEST(Sweep, AFileThatFailsFromEveryStep) {
  const Pair pair;
  std::unique_ptr<FileSystem> disk = MakeDiskFileSystem(1);
  std::vector<int> written;  // the numbers of the files open while the run goes on
  std::set<int64_t> steps = {1};
  int64_t records = 0;
  const RunSeen clean = RunPair(*disk, pair, Mode{}, 0, [&](Session& S, int64_t yield) {
    for (int number = 0; yield == 1 && number < 13; ++number) {
      if (S.Files.Get(number)) written.push_back(number);
    }
    const int64_t now =
        S.Result.DirMissingCount + S.Result.FileMissingCount + S.Result.SizeErrorCount;
    if (now != records) steps.insert({yield, yield + 1});
    records = now;
  });
  ASSERT_GE(written.size(), 3u);
  ASSERT_GE(steps.size(), 7u);
  int failures = 0;
  for (int64_t k : steps) {
    for (int number : written) {
      ++failures;
      const RunSeen run = RunPair(*disk, pair, Mode{}, 0, [&](Session& S, int64_t yield) {
        if (yield == k && S.Files.Get(number)) FillUp(S, number);
      });
      EXPECT_EQ(JudgeWriteFailure(run, clean, ENOSPC), "")
          << "file " << number << " failing from step " << k;
    }
  }
  EXPECT_GT(failures, 50);
}

}  // namespace
}  // namespace vantrel::test
