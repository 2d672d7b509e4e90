#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ComparisonRun.h"
#include "ContentComparison.h"
#include "ContentReading.h"
#include "ErrorFiles.h"
#include "FileSystem.h"
#include "Report.h"
#include "RunSupport.h"
#include "Session.h"
#include "TestSupport.h"
#include "Unprivileged.h"

namespace vantrel {
namespace {

using test::MakeDir;
using test::ReadFile;
using test::SessionFixture;
using test::StartRun;
using test::TempDir;
using test::WriteFile;
using Problems = std::vector<ReadProblem>;

constexpr int64_t kRead = static_cast<int64_t>(kContentReadSize);

// The disk, with the reading of contents counted, and a test's own step before each read.
class WatchedDisk : public FileSystem {
 public:
  Listing List(const std::string& dirPath, const ListRequest& request) override {
    return disk_.List(dirPath, request);
  }
  void NewRun(const std::vector<std::string>& roots) override { disk_.NewRun(roots); }
  Listing Identify(const std::string& dirPath) override { return disk_.Identify(dirPath); }

  OpenedContents OpenContents(const std::string& path, const ContentRequest& request) override {
    ++Opens;
    OpenedContents opened = disk_.OpenContents(path, request);
    if (opened.Handle >= 0) {
      std::lock_guard lock(mutex_);
      paths_[opened.Handle] = path;
    }
    return opened;
  }
  int64_t ReadContents(int handle, int64_t offset, char* into, size_t size) override {
    if (BeforeRead) BeforeRead(PathOf(handle));
    const int64_t got = disk_.ReadContents(handle, offset, into, size);
    if (got > 0) BytesRead += got;
    return got;
  }
  int64_t DataFrom(int handle, int64_t offset) override { return disk_.DataFrom(handle, offset); }
  int StampContents(int handle, FileStamp& stamp) override {
    return disk_.StampContents(handle, stamp);
  }
  void CloseContents(int handle) override {
    {
      std::lock_guard lock(mutex_);
      paths_.erase(handle);
    }
    disk_.CloseContents(handle);
  }
  int ReadLinkText(const std::string& path, std::string& text) override {
    ++LinksRead;
    return disk_.ReadLinkText(path, text);
  }

  std::atomic<int64_t> Opens{0};
  std::atomic<int64_t> BytesRead{0};
  std::atomic<int64_t> LinksRead{0};
  // Called on the reading thread, before every read, with the path of the file read.
  std::function<void(const std::string&)> BeforeRead;

 private:
  std::string PathOf(int handle) {
    std::lock_guard lock(mutex_);
    return paths_[handle];
  }

  PosixFileSystem disk_;
  std::mutex mutex_;
  std::map<int, std::string> paths_;
};

// Bytes that differ from one offset to the next, so that a misplaced read shows.
std::string Pattern(int64_t length) {
  std::string bytes(static_cast<size_t>(length), '\0');
  for (int64_t k = 0; k < length; ++k)
    bytes[static_cast<size_t>(k)] = static_cast<char>((k * 31 + 7) & 0xff);
  return bytes;
}

std::string Upper(std::string path) {
  for (char& c : path)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return path;
}

// The lines of a content record as its error file holds them, with its empty line.
std::vector<std::string> ContentRecordLines(int32_t number, const std::string& path1,
                                            const std::string& path2, int64_t at) {
  const std::string field = " " + std::to_string(number) + "-";
  return {field + std::string(11 - field.size(), ' ') + "\"   " + Upper(path1) +
              "   \"    differs at byte    " + std::to_string(at),
          "While   \"   " + Upper(path2) + "   \"    differs at byte    " + std::to_string(at), ""};
}

// Runs a comparison of contents of r with s on fs, with jobs threads.
void CompareContentsOf(SessionFixture& fix, const std::string& r, const std::string& s,
                       int jobs = 0, bool followLinks = false) {
  fix.S.Options.CompareContents = true;
  fix.S.Options.ContentJobs = jobs;
  fix.S.Options.FollowLinks = followLinks;
  StartRun(fix.S, r, s);
}

// Pairs of equal sizes that differ at their first byte, on either side of a read's end and at
// their last byte are records giving that byte, counted from 1; equal pairs, empty ones among
// them, are none. The same on the run's own thread and on threads of their own.
TEST(ContentComparison, TheFirstDifferingByteOfEachPair) {
  struct Case {
    const char* name;
    int64_t length;
    int64_t differsAt;  // counted from 0; -1 for none
  };
  const Case cases[] = {
      {"a-first", 10, 0},
      {"b-end-of-read", kRead + 10, kRead - 1},
      {"c-next-read", kRead + 10, kRead},
      {"d-last", kRead * 3 / 2 + 3, kRead * 3 / 2 + 2},
      {"e-same", 2 * kRead + 5, -1},
      {"f-empty", 0, -1},
      {"g-small-same", 100, -1},
  };
  TempDir disk;
  const std::string r = disk / "R/", s = disk / "S/";
  MakeDir(r);
  MakeDir(s);
  std::vector<std::string> expected;
  int32_t records = 0;
  for (const Case& c : cases) {
    std::string bytes = Pattern(c.length);
    WriteFile(r + c.name, bytes);
    if (c.differsAt >= 0) bytes[static_cast<size_t>(c.differsAt)] ^= 0x40;
    WriteFile(s + c.name, bytes);
    if (c.differsAt < 0) continue;
    for (const std::string& line :
         ContentRecordLines(++records, r + c.name, s + c.name, c.differsAt + 1))
      expected.push_back(line);
  }
  for (int jobs : {1, 4}) {
    SCOPED_TRACE(jobs);
    WatchedDisk fs;
    SessionFixture fix(fs);
    CompareContentsOf(fix, r, s, jobs);
    EXPECT_EQ(fix.Outcome().End, RunEnd::Completed);
    EXPECT_EQ(fix.S.Result.ReadProblems, Problems{});
    EXPECT_EQ(fix.Outcome().ContentErrorCount, records);
    EXPECT_EQ(fix.ErrorFile(ErrorKind::FileContent), test::CrLfLines(expected));
    std::string error;
    const auto stored = ReadRecord(fix.S, ErrorKind::FileContent, 2, error);
    ASSERT_TRUE(stored) << error;
    EXPECT_EQ(stored->FirstDifference, kRead);
    EXPECT_EQ(stored->Sizes, (SizePair{kRead + 10, kRead + 10}));
    EXPECT_EQ(stored->RelativeA(), "b-end-of-read");
  }
}

// The contents' section comes after the sizes' in the layout of the others, and only when
// contents are compared: without them the run writes no file of their kind and the report is
// the one it always is.
TEST(ContentComparison, ASectionAfterTheSizesOnlyWhenAskedFor) {
  TempDir disk;
  const std::string r = disk / "R/", s = disk / "S/";
  MakeDir(r);
  MakeDir(s);
  WriteFile(r + "same", "abc");
  WriteFile(s + "same", "abc");
  WriteFile(r + "other", "abc");
  WriteFile(s + "other", "abd");
  const std::string heading = "\r\n--------------------  FILE CONTENT ERRORS\r\n\r\n\r\n\r\n";
  const std::string sizes = "\r\n--------------------  FILE SIZE ERRORS\r\n\r\n\r\n\r\n" +
                            std::string(28, ' ') + "NO FILE SIZE ERRORS FOUND\r\n\r\n";
  {
    WatchedDisk fs;
    SessionFixture fix(fs);
    StartRun(fix.S, r, s);
    ASSERT_EQ(BuildReport(fix.S), "");
    const std::string report = ReadFile(ReportPath(fix.S));
    EXPECT_EQ(report.find("CONTENT"), std::string::npos);
    EXPECT_TRUE(report.ends_with(sizes)) << report;
    EXPECT_FALSE(test::Exists(ErrorFilePath(fix.S, ErrorKind::FileContent)));
    EXPECT_EQ(fs.Opens + fs.LinksRead, 0);
  }
  WatchedDisk fs;
  SessionFixture fix(fs);
  CompareContentsOf(fix, r, s);
  ASSERT_EQ(BuildReport(fix.S), "");
  // The report then says that contents were compared, in its last section.
  const std::string inForce =
      "\r\n--------------------  OPTIONS IN FORCE\r\n\r\n\r\n\r\n"
      "   Contents of files of equal sizes compared\r\n\r\n";
  std::string section = heading;
  for (const std::string& line : ContentRecordLines(1, r + "other", s + "other", 3))
    section += (line.starts_with("While") ? "While   " + line.substr(5) : line) + "\r\n";
  EXPECT_TRUE(ReadFile(ReportPath(fix.S)).ends_with(sizes + section + inForce))
      << ReadFile(ReportPath(fix.S));

  WriteFile(s + "other", "abc");
  fix.S.Result.LastRunEnd = RunEnd::Completed;
  RunAgain(fix.S);
  StartNewRun(fix.S);
  ASSERT_EQ(BuildReport(fix.S), "");
  EXPECT_TRUE(ReadFile(ReportPath(fix.S))
                  .ends_with(sizes + heading + std::string(28, ' ') +
                             "NO FILE CONTENT ERRORS FOUND\r\n\r\n" + inForce));
}

// A pair of large sparse files is compared by its data: the holes both have are passed over.
TEST(ContentComparison, HolesOfBothSidesArePassedOver) {
  TempDir disk;
  const std::string r = disk / "R/", s = disk / "S/";
  MakeDir(r);
  MakeDir(s);
  const int64_t length = int64_t{16} << 30;
  for (const std::string& root : {r, s}) {
    test::MakeSparseFile(root + "sparse", length);
    const int fd = open((root + "sparse").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const char* head = "head";
    ASSERT_EQ(pwrite(fd, head, 4, kRead * 5), 4);
    const char last = root == r ? 'r' : 's';
    ASSERT_EQ(pwrite(fd, &last, 1, length - 1), 1);
    close(fd);
  }
  struct stat st;
  ASSERT_EQ(stat((r + "sparse").c_str(), &st), 0);
  if (st.st_blocks * 512 >= length) GTEST_SKIP() << "the file system here keeps no holes";
  WatchedDisk fs;
  SessionFixture fix(fs);
  CompareContentsOf(fix, r, s);
  EXPECT_EQ(fix.ErrorFile(ErrorKind::FileContent),
            test::CrLfLines(ContentRecordLines(1, r + "sparse", s + "sparse", length)));
  EXPECT_LE(fs.BytesRead, 8 * kRead) << "only the blocks that hold data are read";
}

// A file that cannot be read is an entry not read, with the system's reason: neither equal
// nor a difference, whichever side it is on.
TEST(ContentComparison, AnUnreadableFileIsAnEntryNotRead) {
  if (geteuid() == 0) return test::RerunAsUnprivilegedUser();
  TempDir disk;
  const std::string r = disk / "R/", s = disk / "S/";
  MakeDir(r);
  MakeDir(s);
  for (const std::string& root : {r, s}) {
    WriteFile(root + "locked1", "same");
    WriteFile(root + "locked2", root == r ? "same" : "diff");
  }
  ASSERT_EQ(chmod((s + "locked1").c_str(), 0), 0);
  ASSERT_EQ(chmod((r + "locked2").c_str(), 0), 0);
  for (int jobs : {1, 4}) {
    SCOPED_TRACE(jobs);
    WatchedDisk fs;
    SessionFixture fix(fs);
    CompareContentsOf(fix, r, s, jobs);
    EXPECT_EQ(fix.S.Result.ReadProblems, (Problems{{s + "locked1", "Permission denied"},
                                                   {r + "locked2", "Permission denied"}}));
    EXPECT_EQ(fix.Outcome().ContentErrorCount, 0);
    EXPECT_EQ(fix.Outcome().End, RunEnd::Completed);
  }
}

// A file that grows while it is read, whether in its first read or a later one, is an entry
// not read that says it changed, never equal and never a difference.
TEST(ContentComparison, AFileAppendedToWhileReadChanged) {
  TempDir disk;
  const std::string r = disk / "R/", s = disk / "S/";
  MakeDir(r);
  MakeDir(s);
  for (const std::string& root : {r, s}) {
    WriteFile(root + "small", "12345");
    WriteFile(root + "large", Pattern(3 * kRead));
  }
  for (const char* name : {"small", "large"}) {
    for (int jobs : {1, 4}) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(jobs));
      WriteFile(s + "small", "12345");
      WriteFile(s + "large", Pattern(3 * kRead));
      const std::string grown = s + name;
      WatchedDisk fs;
      std::atomic<bool> appended{false};
      fs.BeforeRead = [&](const std::string& path) {
        if (path != grown || appended.exchange(true)) return;
        const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
        ASSERT_EQ(write(fd, "more", 4), 4);
        close(fd);
      };
      SessionFixture fix(fs);
      CompareContentsOf(fix, r, s, jobs);
      EXPECT_TRUE(appended);
      EXPECT_EQ(fix.S.Result.ReadProblems,
                (Problems{{grown, "Changed while its contents were read"}}));
      EXPECT_EQ(fix.Outcome().ContentErrorCount, 0);
    }
  }
}

// Two names of one file are equal without a byte of it read: hard links, and a tree compared
// with itself.
TEST(ContentComparison, OneFileUnderTwoNamesIsNotRead) {
  TempDir disk;
  const std::string r = disk / "R/", s = disk / "S/";
  MakeDir(r);
  MakeDir(s);
  MakeDir(r + "sub");
  WriteFile(r + "one", Pattern(3 * kRead));
  WriteFile(r + "sub/two", "two");
  ASSERT_EQ(link((r + "one").c_str(), (s + "one").c_str()), 0);
  for (const auto& [root1, root2] : {std::pair{r, s}, std::pair{r, r}}) {
    SCOPED_TRACE(root2);
    WatchedDisk fs;
    SessionFixture fix(fs);
    CompareContentsOf(fix, root1, root2);
    EXPECT_EQ(fix.Outcome().End, RunEnd::Completed);
    EXPECT_EQ(fix.Outcome().ContentErrorCount, 0);
    EXPECT_GT(fs.Opens, 0);
    EXPECT_EQ(fs.BytesRead, 0);
  }
}

// A link compares by its target text, and with links followed by the contents it leads to.
TEST(ContentComparison, LinksByTheirTextOrWhatTheyLeadTo) {
  TempDir disk;
  const std::string r = disk / "R/", s = disk / "S/";
  MakeDir(r);
  MakeDir(s);
  WriteFile(r + "t1", "hello");
  WriteFile(s + "t1", "hellp");
  WriteFile(s + "t2", "hello");
  for (const std::string& root : {r, s})
    ASSERT_EQ(symlink("t1", (root + "same-text").c_str()), 0);
  ASSERT_EQ(symlink("t1", (r + "other-text").c_str()), 0);
  ASSERT_EQ(symlink("t2", (s + "other-text").c_str()), 0);
  struct Case {
    bool follow;
    std::vector<std::string> records;
  };
  auto lines = [&](std::initializer_list<std::pair<std::string, int64_t>> records) {
    std::vector<std::string> out;
    int32_t n = 0;
    for (const auto& [name, at] : records) {
      for (const std::string& line : ContentRecordLines(++n, r + name, s + name, at))
        out.push_back(line);
    }
    return out;
  };
  const Case cases[] = {
      {false, lines({{"other-text", 2}, {"t1", 5}})},
      {true, lines({{"same-text", 5}, {"t1", 5}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.follow);
    WatchedDisk fs;
    SessionFixture fix(fs);
    CompareContentsOf(fix, r, s, 0, c.follow);
    EXPECT_EQ(fix.S.Result.ReadProblems, Problems{});
    EXPECT_EQ(fix.ErrorFile(ErrorKind::FileContent), test::CrLfLines(c.records));
    EXPECT_EQ(fs.LinksRead, c.follow ? 0 : 4);
  }
}

// A FIFO and a device node pair by their sizes as always, and neither is ever opened (the
// system tells every opening of a watched node). The device is made in a private mount
// namespace, on a file system of its own, in a process of its own.
TEST(ContentComparison, DevicesAndFifosAreNeverOpened) {
  if (geteuid() != 0) GTEST_SKIP() << "a device node can be made by root only";
  TempDir disk;
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    auto fail = [&](const std::string& why) {
      (void)!write(report[1], why.data(), why.size());
      _exit(1);
    };
    if (unshare(CLONE_NEWNS) != 0 || mount("", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", disk.Path().c_str(), "tmpfs", 0, "size=4m") != 0) {
      fail(std::string("no private mount: ") + std::strerror(errno));
    }
    const std::string r = disk / "R/", s = disk / "S/";
    const int watch = inotify_init1(IN_NONBLOCK);
    for (const std::string& root : {r, s}) {
      mkdir(root.c_str(), 0755);
      if (mkfifo((root + "fifo").c_str(), 0644) != 0 ||
          mknod((root + "null").c_str(), S_IFCHR | 0644, makedev(1, 3)) != 0) {
        fail(std::string("cannot make the nodes: ") + std::strerror(errno));
      }
      inotify_add_watch(watch, (root + "fifo").c_str(), IN_OPEN);
      inotify_add_watch(watch, (root + "null").c_str(), IN_OPEN);
    }
    WatchedDisk fs;
    SessionFixture fix(fs);
    CompareContentsOf(fix, r, s, 4);
    char event[4096];
    if (read(watch, event, sizeof event) > 0) fail("a node was opened");
    if (fs.Opens != 0 || !fix.S.Result.ReadProblems.empty() || fix.Outcome().AnyError()) {
      fail("the nodes were compared by more than their sizes");
    }
    _exit(0);
  }
  close(report[1]);
  std::string why;
  char buffer[256];
  for (ssize_t got; (got = read(report[0], buffer, sizeof buffer)) > 0;)
    why.append(buffer, static_cast<size_t>(got));
  close(report[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << why;
}

// Where reads wait for the device, the threads the program chose grow: more reads at once
// go faster on a cold disk or a network. There are more full batches of pairs than the most
// threads, so that those started late find work however the first ones were handed out.
TEST(ContentComparison, SlowReadsGetMoreThreads) {
  if (DefaultContentJobs() >= kMaxJobs) GTEST_SKIP() << "the threads start at their most";
  TempDir disk;
  const std::string r = disk / "R/", s = disk / "S/";
  MakeDir(r);
  MakeDir(s);
  for (int k = 0; k < 1200; ++k) {
    for (const std::string& root : {r, s})
      WriteFile(root + "f" + std::to_string(k), "small");
  }
  WatchedDisk fs;
  std::mutex mutex;
  std::set<std::thread::id> readers;
  fs.BeforeRead = [&](const std::string&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::lock_guard lock(mutex);
    readers.insert(std::this_thread::get_id());
  };
  SessionFixture fix(fs);
  CompareContentsOf(fix, r, s);
  EXPECT_EQ(fix.Outcome().End, RunEnd::Completed);
  EXPECT_GT(static_cast<int>(readers.size()), DefaultContentJobs());
}

// Stop and Pause are taken within a read or two, also in the middle of a large file: a stop
// ends the reading, a pause holds it until it ends, and the progress moves by the bytes. The
// reads are slowed down, so that the run yields many times within the file whatever the
// machine's load.
TEST(ContentComparison, StopAndPauseInsideALargeFile) {
  TempDir disk;
  const std::string r = disk / "R/", s = disk / "S/";
  MakeDir(r);
  MakeDir(s);
  const int64_t length = 48 * kRead;
  std::string bytes(static_cast<size_t>(length), 'x');
  WriteFile(r + "large", bytes);
  bytes.back() = 'y';
  WriteFile(s + "large", bytes);
  auto slowly = [](const std::string&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  };

  {
    WatchedDisk fs;
    fs.BeforeRead = slowly;
    SessionFixture fix(fs);
    int64_t atStop = 0;
    fix.Listener.OnYield = [&](int64_t) {
      if (atStop != 0 || fs.BytesRead == 0) return;
      atStop = fs.BytesRead;
      RequestStop(fix.S);
    };
    CompareContentsOf(fix, r, s, 4);
    EXPECT_EQ(fix.Outcome().End, RunEnd::Stopped);
    EXPECT_EQ(fix.Outcome().ContentErrorCount, 0);
    EXPECT_GT(atStop, 0);
    EXPECT_LE(fs.BytesRead, atStop + 8 * kRead) << "reads after the stop";
  }

  WatchedDisk fs;
  fs.BeforeRead = slowly;
  SessionFixture fix(fs);
  int64_t beforePause = 0, afterPause = 0;
  float progressAtPause = 0, progressLater = 0;
  fix.Listener.OnYield = [&](int64_t) {
    if (beforePause != 0) {
      progressLater = std::max(progressLater, fix.S.Progress);
      return;
    }
    if (fs.BytesRead < 2 * kRead) return;
    progressAtPause = fix.S.Progress;
    BeginPause(fix.S);
    beforePause = fs.BytesRead;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    afterPause = fs.BytesRead;
    fix.S.Proceed = true;
    EndPause(fix.S);
  };
  CompareContentsOf(fix, r, s, 4);
  EXPECT_LE(afterPause - beforePause, 4 * kRead) << "reads during the pause";
  EXPECT_LT(beforePause, length) << "paused inside the file";
  EXPECT_LT(progressAtPause, 400.0f) << "the first bytes are not most of the way";
  EXPECT_GT(progressLater, progressAtPause + 100.0f) << "the rest of the bytes move it on";
  EXPECT_LT(progressLater, kProgressDone);
  EXPECT_EQ(fix.Outcome().End, RunEnd::Completed);
  EXPECT_EQ(fix.ErrorFile(ErrorKind::FileContent),
            test::CrLfLines(ContentRecordLines(1, r + "large", s + "large", length)));
}

}  // namespace
}  // namespace vantrel
