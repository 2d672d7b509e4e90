// Reading ahead on threads must not change a single byte of what a run produces.

#include "PrefetchingFileSystem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "ComparisonRun.h"
#include "Report.h"
#include "TestSupport.h"

namespace vantrel::test {
namespace {

// A random tree on disk; the second tree is built from the same seed with a few changes.
void Grow(const std::string& path, int depth, std::mt19937& random, bool second) {
  MakeDir(path);
  const int files = static_cast<int>(random() % 6);
  for (int k = 0; k < files; ++k) {
    int64_t length = static_cast<int64_t>(random() % 50);
    if (second && random() % 25 == 0) length += 1;
    if (second && random() % 30 == 0) continue;
    MakeSparseFile(path + "/f" + std::to_string(k) + (k % 2 ? ".TXT" : ".txt"), length);
  }
  if (second && random() % 40 == 0) MakeSparseFile(path + "/extra", 3);
  if (depth == 0) return;
  const int dirs = static_cast<int>(random() % 5);
  for (int k = 0; k < dirs; ++k) {
    bool drop = second && random() % 20 == 0;
    std::string name = (k % 3 ? "src" : "Lib") + std::to_string(k % 2);
    if (!drop) Grow(path + "/" + name, depth - 1, random, second);
  }
}

struct Outcome {
  std::string report;
  std::vector<ReadProblem> problems;
};

Outcome Compare(FileSystem& fs, const std::string& a, const std::string& b,
                bool followLinks = false) {
  SessionFixture f(fs);
  f.S.Options.FollowLinks = followLinks;
  f.S.Tree[0].RootPath = a;
  f.S.Tree[1].RootPath = b;
  RunComparison(f.S);
  FinishComparison(f.S);
  EXPECT_EQ(BuildReport(f.S), "");
  return {ReadFile(ReportPath(f.S)), f.S.Result.ReadProblems};
}

TEST(PrefetchingFileSystemTest, RunsGiveTheSameBytesAsReadingOnOneThread) {
  for (int seed = 1; seed <= 6; ++seed) {
    TempDir temp;
    std::mt19937 first(seed);
    std::mt19937 second(seed);
    Grow(temp / "a", 4, first, false);
    Grow(temp / "b", 4, second, true);
    // Followed, a link back up the tree is a read problem, met by whichever thread lists it;
    // otherwise it is a file that tree 2 lacks.
    ASSERT_EQ(symlink("..", (temp / "a/up").c_str()), 0);

    for (bool follow : {true, false}) {
      PosixFileSystem disk;
      Outcome alone = Compare(disk, temp / "a/", temp / "b/", follow);
      for (int threads : {1, 3, 8}) {
        PrefetchingFileSystem ahead(disk, threads);
        Outcome together = Compare(ahead, temp / "a/", temp / "b/", follow);
        ASSERT_EQ(together.report, alone.report) << "seed " << seed << ", threads " << threads;
        ASSERT_EQ(together.problems, alone.problems);
      }
      // With almost no room for listings made ahead, the readers keep stopping to wait.
      for (int threads : {1, 4}) {
        PrefetchingFileSystem ahead(disk, threads, 1);
        Outcome together = Compare(ahead, temp / "a/", temp / "b/", follow);
        ASSERT_EQ(together.report, alone.report) << "seed " << seed << ", threads " << threads;
        ASSERT_EQ(together.problems, alone.problems);
      }
      EXPECT_EQ(alone.problems.size(), follow ? 1u : 0u);
      EXPECT_EQ(alone.report.find("/UP   \"    does not exist in") != std::string::npos, !follow);
    }
  }
}

// A chain of directories far deeper than a path the system opens at once, made step by step
// relative to open directories; the second tree has one more file near the bottom.
void MakeChain(const std::string& root, int depth, bool extra) {
  MakeDir(root);
  int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY);
  for (int level = 0; level < depth; ++level) {
    std::string name = "level-of-the-chain-" + std::to_string(level);
    ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
    int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
    int file = openat(fd, "data", O_WRONLY | O_CREAT, 0644);
    close(file);
    if (extra && level == depth - 3) close(openat(fd, "extra", O_WRONLY | O_CREAT, 0644));
  }
  close(fd);
}

TEST(PrefetchingFileSystemTest, ChainsBeyondThePathLimitGiveTheSameBytes) {
  TempDir temp;
  MakeChain(temp / "a", 400, false);
  MakeChain(temp / "b", 400, true);
  PosixFileSystem disk;
  Outcome alone = Compare(disk, temp / "a/", temp / "b/");
  PrefetchingFileSystem ahead(disk, 4);
  Outcome together = Compare(ahead, temp / "a/", temp / "b/");
  EXPECT_EQ(together.report, alone.report);
  EXPECT_TRUE(alone.problems.empty());
  EXPECT_NE(alone.report.find("/EXTRA   \"    does not exist in"), std::string::npos);
}

TEST(PrefetchingFileSystemTest, ListingsNotAnnouncedOrAnnouncedTwiceStillComeBack) {
  TempDir temp;
  MakeDir(temp / "d");
  WriteFile(temp / "d/x", "12345");
  PosixFileSystem disk;
  PrefetchingFileSystem ahead(disk, 2);
  ahead.WillList(temp / "d/", ListRequest{.Lengths = true});
  ahead.WillList(temp / "d/", ListRequest{.Lengths = true});
  for (int k = 0; k < 3; ++k) {
    Listing listing = ahead.List(temp / "d/", ListRequest{.Lengths = true});
    ASSERT_EQ(listing.Error, 0);
    ASSERT_EQ(listing.Entries.size(), 3u);  // ".", ".." and x
  }
  Listing missing = ahead.List(temp / "nowhere/", ListRequest{.Lengths = true});
  EXPECT_EQ(missing.Error, ENOENT);
}

// The disk, telling which directories it has listed so far, on any thread.
class WatchedDisk : public FileSystem {
 public:
  Listing List(const std::string& dirPath, const ListRequest& request) override {
    Listing listing = disk_.List(dirPath, request);
    std::lock_guard lock(mutex_);
    ++listed_[dirPath];
    changed_.notify_all();
    return listing;
  }
  void NewRun(const std::vector<std::string>& roots) override { disk_.NewRun(roots); }
  // Not counted: a run asks it of its roots at its end.
  Listing Identify(const std::string& dirPath) override { return disk_.Identify(dirPath); }

  // Waits until dirPath has been listed `times` times in all; false if that does not happen.
  bool WaitFor(const std::string& dirPath, int times) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20),
                             [&] { return listed_[dirPath] >= times; });
  }
  // How many times each directory was listed.
  std::map<std::string, int> Listed() {
    std::lock_guard lock(mutex_);
    return listed_;
  }

 private:
  PosixFileSystem disk_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, int> listed_;
};

std::vector<NameAndLength> FilesOf(const Listing& listing) {
  std::vector<NameAndLength> files;
  for (const ListedEntry& entry : listing.Entries) {
    if (entry.Kind == EntryKind::File) files.emplace_back(entry.Name, entry.Length);
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A stopped run may leave listings announced and made but never taken; the next run must
// read the tree as it is by then, and the room those listings took must be free again.
TEST(PrefetchingFileSystemTest, ANewRunDropsWhatTheLastOneAnnouncedAndNeverTook) {
  TempDir temp;
  MakeDir(temp / "d");
  MakeDir(temp / "e");
  WriteFile(temp / "d/x", "1");
  const ListRequest lengths{.Lengths = true};
  WatchedDisk disk;
  // Room for one listing of d (".", ".." and x) and no more: until it is taken or dropped,
  // the reader lists nothing else.
  PrefetchingFileSystem ahead(disk, 1, 3);
  ahead.WillList(temp / "d/", lengths);
  ASSERT_TRUE(disk.WaitFor(temp / "d/", 1));

  WriteFile(temp / "d/x", "22");
  WriteFile(temp / "d/y", "333");
  ahead.NewRun({});
  EXPECT_EQ(FilesOf(ahead.List(temp / "d/", lengths)),
            (std::vector<NameAndLength>{{"x", 2}, {"y", 3}}));

  // The dropped listing's room is free: the reader lists what is announced next.
  ahead.WillList(temp / "e/", lengths);
  EXPECT_TRUE(disk.WaitFor(temp / "e/", 1));
  EXPECT_EQ(ahead.List(temp / "e/", lengths).Error, 0);
}

// The first tree through a file system of its own, as a stream of a listing is read, which
// waits at the root until the disk has listed a directory deep in the second tree: only a walk
// ahead of the second tree's scan lists it before that scan begins.
class WaitingForTheWalk : public FileSystem {
 public:
  WaitingForTheWalk(WatchedDisk& disk, std::string deep) : disk_(disk), deep_(std::move(deep)) {}
  Listing List(const std::string& dirPath, const ListRequest& request) override {
    if (!waited_) {
      waited_ = true;
      walkedAhead_ = disk_.WaitFor(deep_, 1);
    }
    return own_.List(dirPath, request);
  }
  void NewRun(const std::vector<std::string>& roots) override { own_.NewRun(roots); }
  bool Streamed() const override { return true; }
  bool WalkedAhead() const { return walkedAhead_; }

 private:
  WatchedDisk& disk_;
  const std::string deep_;
  PosixFileSystem own_;
  bool waited_ = false;
  bool walkedAhead_ = false;
};

// While the first tree arrives as a stream, the readers walk the second: every directory of
// it is listed once, ahead of its scan, and the run gives the bytes it gives without them,
// with links followed back up the tree and with patterns that the scan's requests hold in a
// copy of their own.
TEST(PrefetchingFileSystemTest, ASecondTreeWalkedAheadGivesTheSameBytesListedOnce) {
  TempDir temp;
  std::mt19937 first(7);
  std::mt19937 second(7);
  Grow(temp / "a", 4, first, false);
  Grow(temp / "b", 4, second, true);
  MakeDir(temp / "b/deep");
  MakeDir(temp / "b/deep/er");
  MakeDir(temp / "b/deep/er/still");
  ASSERT_EQ(symlink("../..", (temp / "b/deep/er/up").c_str()), 0);
  for (bool follow : {false, true}) {
    for (const std::vector<std::string>& patterns :
         {std::vector<std::string>{}, std::vector<std::string>{"Lib0/", "*.TXT"}}) {
      SCOPED_TRACE(testing::Message()
                   << "follow " << follow << ", " << patterns.size() << " patterns");
      auto run = [&](FileSystem& fs, FileSystem& first) {
        SessionFixture f(fs);
        f.S.Options.FollowLinks = follow;
        f.S.Options.ExcludePatterns = ExclusionPatterns(patterns);
        f.S.Tree[0].RootPath = temp / "a/";
        f.S.Tree[1].RootPath = temp / "b/";
        f.S.Tree[0].Source = &first;
        RunComparison(f.S);
        FinishComparison(f.S);
        EXPECT_EQ(BuildReport(f.S), "");
        return Outcome{ReadFile(ReportPath(f.S)), f.S.Result.ReadProblems};
      };
      PosixFileSystem disk;
      PosixFileSystem firstAlone;
      const Outcome alone = run(disk, firstAlone);
      WatchedDisk watched;
      PrefetchingFileSystem ahead(watched, 3);
      WaitingForTheWalk firstTree(watched, temp / "b/deep/er/still/");
      const Outcome together = run(ahead, firstTree);
      EXPECT_TRUE(firstTree.WalkedAhead());
      EXPECT_EQ(together.report, alone.report);
      EXPECT_EQ(together.problems, alone.problems);
      EXPECT_EQ(alone.problems.size(), follow ? 1u : 0u);
      for (const auto& [path, times] : watched.Listed())
        EXPECT_EQ(times, 1) << path;
    }
  }
}

// Listings that each take a while, as over a network, or none at all.
class Latency : public FileSystem {
 public:
  explicit Latency(std::chrono::microseconds wait) : wait_(wait) {}
  Listing List(const std::string&, const ListRequest&) override {
    std::this_thread::sleep_for(wait_);
    return {};
  }

 private:
  std::chrono::microseconds wait_;
};

// Readers allowed to grow do so where listings are slow, up to their limit, and the window
// widens with them; where listings are quick they stay as they are.
TEST(PrefetchingFileSystemTest, ReadersGrowWhereListingsAreSlow) {
  struct Case {
    std::chrono::microseconds wait;
    int grown;  // readers at the end
  };
  for (const Case& c :
       {Case{std::chrono::microseconds(3000), 8}, Case{std::chrono::microseconds(0), 2}}) {
    Latency slow(c.wait);
    PrefetchingFileSystem ahead(slow, 2, PrefetchingFileSystem::kDefaultHeldEntries, 8);
    for (int k = 0; k < 600; ++k)
      ahead.WillList("/d" + std::to_string(k) + "/", {});
    for (int k = 0; k < 600; ++k)
      ahead.List("/d" + std::to_string(k) + "/", {});
    EXPECT_EQ(ahead.PrefetchWindow(), c.grown * 256) << c.wait.count();
  }
}

// A file system that says how far ahead it wants to be told, and nothing more.
class Window : public FileSystem {
 public:
  explicit Window(int listings) : listings_(listings) {}
  Listing List(const std::string&, const ListRequest&) override { return {}; }
  int PrefetchWindow() const override { return listings_; }

 private:
  int listings_;
};

TEST(ReadAheadTest, EveryItemIsAnnouncedOnceBeforeItIsListedAndNeverPastTheWindow) {
  for (int listings : {1, 2, 7, 64, 512}) {
    for (int perItem : {1, 2}) {
      SCOPED_TRACE(testing::Message() << "window " << listings << ", per item " << perItem);
      const int items = listings / perItem;
      Window window(listings);
      ReadAhead ahead(window, perItem);
      const int32_t end = 300;
      std::vector<int> times(end, 0);
      int batches = 0;
      for (int32_t current = 1; current < end; ++current) {
        const auto before = std::count(times.begin(), times.end(), 1);
        ahead.Before(current, end, [&](int32_t k) {
          ASSERT_GE(k, current);
          ASSERT_LE(k, current + items);
          ++times[static_cast<size_t>(k)];
        });
        if (std::count(times.begin(), times.end(), 1) != before) ++batches;
        if (items > 0) {
          EXPECT_EQ(times[static_cast<size_t>(current)], 1) << current;
        }
      }
      for (int32_t k = 1; k < end; ++k) {
        EXPECT_EQ(times[static_cast<size_t>(k)], items > 0 ? 1 : 0) << k;
      }
      // Announced in batches of about half the window, not one at a time.
      if (items >= 64) {
        EXPECT_LE(batches, 2 * end / items + 1);
      }
    }
  }
}

}  // namespace
}  // namespace vantrel::test
