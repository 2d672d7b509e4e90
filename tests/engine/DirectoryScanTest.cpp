#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ComparisonRun.h"
#include "DirectoryScan.h"
#include "ErrorRecord.h"
#include "ExclusionPatterns.h"
#include "FileSystem.h"
#include "RunSupport.h"
#include "Session.h"
#include "TestSupport.h"
#include "TextCompare.h"

namespace vantrel {
namespace {

using test::AddExampleTree1;
using test::Contents;
using test::FakeFileSystem;
using test::SessionFixture;
using test::TestListener;

// Scans the tree below Root into a tree state of its own, as a run scans each of its trees.
TreeState ScanTree(Session& S, const std::string& root) {
  TreeState tree;
  tree.RootPath = root;
  BuildDirTable(S, tree);
  return tree;
}

class DirectoryScanTest : public ::testing::Test {
 protected:
  FakeFileSystem fs;
  SessionFixture fix{fs};
  Session& S = fix.S;
  TreeState tree;
  EntryTable& table = tree.DirTable;
  EntryTable& files = tree.FileTable;
  int32_t& dirCount = tree.DirCount;
  int32_t& firstMarker = tree.FirstMarker;
  int32_t& fileCount = tree.FileCount;

  void Scan(const std::string& root) {
    tree.RootPath = root;
    BuildDirTable(S, tree);
  }
};

const std::vector<std::string> kExampleTable = {"app 0", "docs 0", "lib 0", " 8",     "res 1",
                                                "src 3", "src 1",  " 10",   "util 7", " 0"};

TEST_F(DirectoryScanTest, ExampleTreeGivesItsLevelsMarkersAndFiles) {
  AddExampleTree1(fs, "/R/");
  S.Progress = 10;
  Scan("/R/");

  EXPECT_EQ(Contents(table), kExampleTable);
  EXPECT_EQ(dirCount, 10);
  EXPECT_EQ(firstMarker, 4);
  EXPECT_EQ(Contents(files), (std::vector<std::string>{"A.txt 20", "b.txt 10"}));
  EXPECT_EQ(fileCount, 2);
  for (const EntryRec& entry : table) {
    EXPECT_FALSE(entry.Matched);
    EXPECT_EQ(entry.State, ReadState::Read);
  }
  // Directories are listed in table order, each exactly once.
  EXPECT_EQ(fs.Listed(),
            (std::vector<std::string>{"/R/", "/R/app/", "/R/docs/", "/R/lib/", "/R/app/res/",
                                      "/R/lib/src/", "/R/app/src/", "/R/app/src/util/"}));
  EXPECT_EQ(S.Progress, 30.0f);
  EXPECT_FALSE(S.StopRequested);
  EXPECT_TRUE(S.Result.ReadProblems.empty());
  // One yield per listing, per listed name, after each listing and per ancestor walked.
  EXPECT_EQ(fix.Listener.Yields, 47);
}

TEST_F(DirectoryScanTest, ParentPathJoinsTheAncestors) {
  table = test::ExampleTable1();
  struct Case {
    int32_t index;
    std::string prefix;
    std::string expected;
  };
  for (const Case& c : std::vector<Case>{{1, "", ""},
                                         {1, "/R/", "/R/"},
                                         {6, "", "lib/"},
                                         {7, "/R/", "/R/app/"},
                                         {9, "", "app/src/"},
                                         {9, "/R/", "/R/app/src/"}}) {
    std::string result = "old";
    ParentPath(S, result, c.prefix, c.index, table);
    EXPECT_EQ(result, c.expected) << c.index << " " << c.prefix;
  }

  // A stop seen on the way leaves the result as it was.
  fix.Listener.Yields = 0;
  fix.Listener.StopAtYield(2);
  std::string result = "old";
  ParentPath(S, result, "/R/", 9, table);
  EXPECT_EQ(result, "old");
}

TEST_F(DirectoryScanTest, RootWithoutSubdirectoriesIsOneMarker) {
  fs.AddFile("/E/z", 1);
  fs.AddFile("/E/Y", 2);
  fs.AddFile("/E/.hidden", 3);
  fs.AddFile("/E/x", 0);
  S.Progress = 10;
  Scan("/E/");
  EXPECT_EQ(Contents(table), (std::vector<std::string>{" 0"}));
  EXPECT_EQ(dirCount, 1);
  EXPECT_EQ(firstMarker, 1);
  EXPECT_EQ(Contents(files), (std::vector<std::string>{".hidden 3", "x 0", "Y 2", "z 1"}));
  EXPECT_EQ(fileCount, 4);
  EXPECT_EQ(S.Progress, 10.0f);
}

TEST_F(DirectoryScanTest, FilesAreAppendedAfterWhatTheFileTableHeld) {
  fs.AddFile("/E/b", 1);
  fs.AddFile("/E/a", 2);
  files = test::MakeTable({{"old", 5}});
  fileCount = 1;
  Scan("/E/");
  // The whole table is sorted once the root's listing is complete.
  EXPECT_EQ(Contents(files), (std::vector<std::string>{"a 2", "b 1", "old 5"}));
  EXPECT_EQ(fileCount, 3);
}

// A chain of nested directories d1/d2/.../dN below the root.
void AddChain(FakeFileSystem& fs, const std::string& root, int depth) {
  std::string path = root;
  fs.AddDir(root);
  for (int level = 1; level <= depth; ++level) {
    path += "d" + std::to_string(level) + "/";
    fs.AddDir(path);
  }
}

TEST_F(DirectoryScanTest, ProgressRisesByTenPerLevelAfterTheFirstUpTo150) {
  struct Case {
    float start;
    int depth;
    float expected;
  };
  for (const Case& c : std::vector<Case>{{10, 1, 10},
                                         {10, 3, 30},
                                         {10, 20, 150},
                                         {75, 20, 155},
                                         {145, 2, 155},
                                         {150, 5, 150},
                                         {149.5f, 3, 159.5f}}) {
    FakeFileSystem chain;
    AddChain(chain, "/C/", c.depth);
    SessionFixture run(chain);
    run.S.Progress = c.start;
    const TreeState scanned = ScanTree(run.S, "/C/");
    EXPECT_EQ(run.S.Progress, c.expected) << c.start << " depth " << c.depth;
    EXPECT_EQ(scanned.DirCount, 2 * c.depth) << c.depth;
  }
}

TEST_F(DirectoryScanTest, StopAtAnExactYield) {
  // Yields of the example's scan: 1 after listing the root, 2 to 8 its names
  // (".", "..", lib, b.txt, docs, A.txt, app), 9 after its names, 10 after listing app/, ...
  // 42 and 43 the two ancestors of util, walked before util/ is listed.
  struct Case {
    int64_t yield;
    std::vector<std::string> table;
    std::vector<std::string> files;
    int32_t firstMarker;
    size_t listed;
    int64_t yields;
  };
  const std::vector<Case> cases = {
      {1, {}, {}, 0, 1, 1},
      {6, {"lib 0"}, {"b.txt 10"}, 0, 1, 6},
      // The stop comes in the yield without a check: the sorts are abandoned, so both
      // tables stay in listing order, the marker is still appended, and the next listing's
      // check ends the scan (app/ is listed, nothing of it is taken).
      {9, {"lib 0", "docs 0", "app 0", " 0"}, {"b.txt 10", "A.txt 20"}, 4, 2, 10},
      // A stop inside ParentPath: util/ is never listed.
      {43, kExampleTable, {"A.txt 20", "b.txt 10"}, 4, 7, 43},
  };
  for (const Case& c : cases) {
    FakeFileSystem tree;
    AddExampleTree1(tree, "/R/");
    SessionFixture run(tree);
    run.Listener.StopAtYield(c.yield);
    const TreeState scanned = ScanTree(run.S, "/R/");
    EXPECT_EQ(Contents(scanned.DirTable), c.table) << "yield " << c.yield;
    EXPECT_EQ(Contents(scanned.FileTable), c.files) << "yield " << c.yield;
    EXPECT_EQ(scanned.FileCount, scanned.FileTable.Length()) << "yield " << c.yield;
    EXPECT_EQ(scanned.DirCount, 0) << "a stopped scan leaves DirCount alone, yield " << c.yield;
    EXPECT_EQ(scanned.FirstMarker, c.firstMarker) << "yield " << c.yield;
    EXPECT_EQ(tree.Listed().size(), c.listed) << "yield " << c.yield;
    EXPECT_EQ(run.Listener.Yields, c.yields) << "yield " << c.yield;
    EXPECT_TRUE(run.S.Result.ReadProblems.empty()) << "yield " << c.yield;
  }
}

// The relative paths of each level of a finished table, and the markers' places.
struct Levels {
  std::vector<std::set<std::string>> paths;
  std::vector<int32_t> markers;
};

Levels LevelsOf(Session& S, const EntryTable& table) {
  Levels levels;
  levels.paths.emplace_back();
  for (int32_t i = 1; i <= table.Length(); ++i) {
    if (table[i].Name.empty()) {
      levels.markers.push_back(i);
      levels.paths.emplace_back();
      continue;
    }
    std::string parent;
    ParentPath(S, parent, "", i, table);
    levels.paths.back().insert(parent + table[i].Name + "/");
  }
  levels.paths.pop_back();
  return levels;
}

// A tree in memory that wants a few listings announced ahead and notes every announcement
// and listing in the order they came.
class AnnouncedTree : public FakeFileSystem {
 public:
  explicit AnnouncedTree(int window) : window_(window) {}
  int PrefetchWindow() const override { return window_; }
  void WillList(const std::string& dirPath, const ListRequest&) override {
    Events.push_back("will " + dirPath);
  }
  Listing List(const std::string& dirPath, const ListRequest& request) override {
    Events.push_back("list " + dirPath);
    return FakeFileSystem::List(dirPath, request);
  }
  std::vector<std::string> Events;

 private:
  int window_;
};

TEST(DirectoryScanReadAhead, NextLevelIsAnnouncedBeforeThisOneIsDoneAndEveryDirectoryOnce) {
  // Level 1 holds six directories listed in reverse name order, each with two children, so
  // that the next level is found in an order its sort changes.
  auto build = [](FakeFileSystem& fs) {
    for (char parent = 'f'; parent >= 'a'; --parent) {
      for (const char* child : {"y", "x"})
        fs.AddDir(std::string("/R/") + parent + "/" + parent + child + "/");
    }
    fs.AddDir("/R/c/cx/deep/");
    fs.AddFile("/R/c/cx/deep/file", 4);
  };
  FakeFileSystem plain;
  build(plain);
  SessionFixture plainFix(plain);
  const TreeState plainTree = ScanTree(plainFix.S, "/R/");

  for (int window : {1, 3, 8, 64}) {
    SCOPED_TRACE(window);
    AnnouncedTree fs(window);
    build(fs);
    SessionFixture fix(fs);
    const TreeState announcedTree = ScanTree(fix.S, "/R/");
    // What is read ahead changes nothing of the tables.
    EXPECT_EQ(Contents(announcedTree.DirTable), Contents(plainTree.DirTable));
    EXPECT_EQ(fs.Listed(), plain.Listed());

    std::map<std::string, size_t> announced;  // path, index of its announcement
    size_t lastOfLevel1 = 0;
    size_t firstOfLevel2Announced = fs.Events.size();
    for (size_t k = 0; k < fs.Events.size(); ++k) {
      const std::string& event = fs.Events[k];
      const std::string path = event.substr(5);
      const auto depth = std::count(path.begin(), path.end(), '/') - 2;
      if (event.starts_with("will ")) {
        EXPECT_TRUE(announced.emplace(path, k).second) << "announced twice: " << path;
        if (depth == 2) firstOfLevel2Announced = std::min(firstOfLevel2Announced, k);
      } else if (depth == 1) {
        lastOfLevel1 = k;
      }
    }
    // Every directory below the first level is announced before it is listed.
    for (const std::string& path : plain.Listed()) {
      if (path == "/R/") continue;
      const size_t listedAt =
          std::find(fs.Events.begin(), fs.Events.end(), "list " + path) - fs.Events.begin();
      ASSERT_TRUE(announced.contains(path)) << path;
      EXPECT_LT(announced[path], listedAt) << path;
    }
    EXPECT_EQ(announced.size(), plain.Listed().size() - 1);
    // The second level is under way before the last directory of the first is listed,
    // where the window reaches past that directory.
    if (window > 1) {
      EXPECT_LT(firstOfLevel2Announced, lastOfLevel1);
    }
  }
}

TEST(DirectoryScanOnDisk, SameTreeGivesTheSameTable) {
  test::TempDir disk;
  std::string root = disk.Path() + "/R/";
  test::MakeDir(disk.Path() + "/R");
  test::MakeExampleTree1(root);
  for (int jobs : {1, 4}) {
    SCOPED_TRACE(jobs);
    std::unique_ptr<FileSystem> reader = MakeDiskFileSystem(jobs);
    SessionFixture fix(*reader);
    const TreeState scanned = ScanTree(fix.S, root);
    const EntryTable& table = scanned.DirTable;
    const EntryTable& files = scanned.FileTable;
    const int32_t dirCount = scanned.DirCount;
    const int32_t firstMarker = scanned.FirstMarker;
    const int32_t fileCount = scanned.FileCount;

    ASSERT_EQ(dirCount, 10);
    EXPECT_EQ(firstMarker, 4);
    Levels levels = LevelsOf(fix.S, table);
    EXPECT_EQ(levels.markers, (std::vector<int32_t>{4, 8, 10}));
    EXPECT_EQ(table[4].Data, 8);
    EXPECT_EQ(table[8].Data, 10);
    EXPECT_EQ(table[10].Data, 0);
    ASSERT_EQ(levels.paths.size(), 3u);
    EXPECT_EQ(levels.paths[0], (std::set<std::string>{"app/", "docs/", "lib/"}));
    EXPECT_EQ(levels.paths[1], (std::set<std::string>{"app/res/", "app/src/", "lib/src/"}));
    EXPECT_EQ(levels.paths[2], (std::set<std::string>{"app/src/util/"}));
    // Level 1 has distinct names, so its order does not depend on the disk's.
    EXPECT_EQ(table[1].Name, "app");
    EXPECT_EQ(table[2].Name, "docs");
    EXPECT_EQ(table[3].Name, "lib");
    for (int32_t i = 5; i < 7; ++i)
      EXPECT_LE(TextCompare(table[i].Name, table[i + 1].Name), 0);
    EXPECT_EQ(Contents(files), (std::vector<std::string>{"A.txt 20", "b.txt 10"}));
    EXPECT_EQ(fileCount, 2);
    EXPECT_TRUE(fix.S.Result.ReadProblems.empty());
  }
}

// Asks the disk for every entry as listed, so that the scan takes each name itself.
class AsListed : public FileSystem {
 public:
  Listing List(const std::string& dirPath, const ListRequest& request) override {
    return disk_.List(dirPath, Plain(request));
  }
  Listing ListAt(const std::string& dirPath, const ListRequest& request, DirPlace place) override {
    return disk_.ListAt(dirPath, Plain(request), place);
  }
  void NewRun(const std::vector<std::string>& roots) override { disk_.NewRun(roots); }
  Listing Identify(const std::string& dirPath) override { return disk_.Identify(dirPath); }

 private:
  static ListRequest Plain(const ListRequest& request) {
    ListRequest plain = request;
    plain.KeepFiles = false;
    return plain;
  }
  PosixFileSystem disk_;
};

// What a run, stopped or not, leaves to be seen.
struct SeenOfRun {
  int64_t yields = 0;
  RunOutcome outcome;
  std::vector<std::string> problems;
  std::vector<std::string> records;
  bool operator==(const SeenOfRun&) const = default;
};

SeenOfRun RunOnDisk(FileSystem& fs, const std::string& r, const std::string& s, int64_t stopAt,
                    bool times = false) {
  SessionFixture fix(fs);
  fix.S.Options.ExcludePatterns = ExclusionPatterns({"*.o", "build/"});
  fix.S.Options.CompareTimes = times;
  fix.Listener.StopAtYield(stopAt);
  EXPECT_EQ(CreateWorkDir(fix.S, r + "tmp"), "");
  test::StartRun(fix.S, r, s);
  SeenOfRun seen{fix.Listener.Yields, fix.Outcome(), {}, {}};
  for (const ReadProblem& problem : fix.Listener.Problems)
    seen.problems.push_back(problem.Path);
  for (ErrorKind kind : kAllErrorKinds)
    seen.records.push_back(fix.ErrorFile(kind));
  EXPECT_EQ(RemoveWorkDir(fix.S), "");
  return seen;
}

// A listing whose files the disk gave in the form they are kept is taken as one taken name by
// name: the same yields, and at every one of them a stop leaves the same outcome, problems and
// records; the work directory and the excluded entries are left out alike.
TEST(DirectoryScanOnDisk, FilesKeptByTheDiskAreTakenAsNameByName) {
  test::TempDir disk;
  const std::string r = disk / "R/", s = disk / "S/";
  for (const std::string& root : {r, s}) {
    for (const char* dir : {"", "tmp", "a", "a/b", "a/b/c", "x", "build", "Twin"})
      test::MakeDir(root + dir);
    for (const char* file : {"top", "a/f1", "a/F1", "a/b/g.o", "a/b/c/h", "x/y", "build/z"})
      test::WriteFile(root + file, "1");
  }
  test::MakeDir(r + "only");
  test::WriteFile(r + "only/in", "1");
  test::WriteFile(r + "a/b/longer", "22");
  test::WriteFile(s + "a/b/longer", "333");
  test::WriteFile(s + "x/extra", "1");
  test::MakeDir(s + "twin");
  PosixFileSystem kept;
  AsListed asListed;
  const SeenOfRun whole = RunOnDisk(asListed, r, s, 0);
  ASSERT_EQ(whole, RunOnDisk(kept, r, s, 0));
  EXPECT_EQ(whole.outcome.SizeErrorCount, 1);
  EXPECT_GT(whole.outcome.ExcludedCount, 0);
  // With times compared, each kept file keeps its time too.
  const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (s + "a/b/c/h").c_str(), old, 0), 0);
  const SeenOfRun timed = RunOnDisk(asListed, r, s, 0, true);
  ASSERT_EQ(timed, RunOnDisk(kept, r, s, 0, true));
  EXPECT_EQ(timed.outcome.Count(ErrorKind::FileTime), 1);
  for (int64_t stop = 1; stop <= whole.yields; ++stop) {
    ASSERT_EQ(RunOnDisk(asListed, r, s, stop), RunOnDisk(kept, r, s, stop)) << "yield " << stop;
  }
}

// With TMPDIR inside a compared tree (or a tree that holds /tmp), the run's own work
// directory is not part of the tree: two copies compare equal.
TEST(DirectoryScanOnDisk, TheRunsOwnWorkDirectoryIsLeftOut) {
  test::TempDir disk;
  const std::string r = disk / "R/", s = disk / "S/";
  for (const std::string& root : {r, s}) {
    test::MakeDir(root);
    test::MakeDir(root + "tmp");
    test::WriteFile(root + "tmp/kept", "x");
  }
  for (int jobs : {1, 4}) {
    SCOPED_TRACE(jobs);
    std::unique_ptr<FileSystem> reader = MakeDiskFileSystem(jobs);
    TestListener listener;
    Session S(listener, *reader);
    ASSERT_EQ(CreateWorkDir(S, r + "tmp"), "");
    test::StartRun(S, r, s);
    EXPECT_EQ(S.Result.DirMissingCount + S.Result.FileMissingCount, 0);
    EXPECT_TRUE(S.Result.ReadProblems.empty());
    EXPECT_EQ(test::Strings(S.MatchedDirs), (std::vector<std::string>{"tmp/"}));
    EXPECT_EQ(RemoveWorkDir(S), "");
  }
}

// With links followed, a directory reached again at another place of its tree is read once.
// Where both trees reach it from the same place, that place's comparison stands for this one;
// where they do not, each side read elsewhere is a problem and nothing below the pair is
// compared.
TEST(DirectoryScanFollowingLinks, ADirectoryReachedAgainIsReadOnce) {
  FakeFileSystem fs;
  for (const std::string root : {"/R/", "/S/"}) {
    for (const char* dir : {"base/in/", "same/", "one/", "two/", "other/"})
      fs.AddDir(root + dir);
    fs.AddFile(root + "base/f", 1);
    // Links both trees have: same/ leads to base/, read first.
    fs.AliasIdentity(root + "same/", root + "base/");
  }
  // one/ is a link in tree 1 only; two/ leads to base/ in tree 1 and to other/ in tree 2.
  fs.AliasIdentity("/R/one/", "/R/base/");
  fs.AddFile("/S/one/g", 1);
  fs.AliasIdentity("/R/two/", "/R/base/");
  fs.AliasIdentity("/S/two/", "/S/other/");
  SessionFixture fix(fs);
  fix.S.Options.FollowLinks = true;
  test::StartRun(fix.S, "/R/", "/S/");

  const std::vector<ReadProblem> expected = {{"/R/one/", "Already read as /R/base/"},
                                             {"/R/two/", "Already read as /R/base/"},
                                             {"/S/two/", "Already read as /S/other/"}};
  EXPECT_EQ(fix.S.Result.ReadProblems, expected);
  EXPECT_EQ(test::Strings(fix.S.MatchedDirs),
            (std::vector<std::string>{"base/", "other/", "base/in/"}));
  for (ErrorKind kind : kErrorKinds)
    EXPECT_EQ(fix.ErrorFile(kind), "") << kind;
  // Each directory read elsewhere was listed once, and nothing below it.
  for (const char* again : {"/R/same/", "/R/one/", "/R/two/", "/S/same/", "/S/two/"})
    EXPECT_EQ(std::count(fs.Listed().begin(), fs.Listed().end(), again), 1) << again;
  EXPECT_EQ(std::count(fs.Listed().begin(), fs.Listed().end(), "/R/same/in/"), 0);

  // Not followed, nothing is a link: every directory is read where it is.
  fix.S.Options.FollowLinks = false;
  test::StartRun(fix.S, "/R/", "/S/");
  EXPECT_TRUE(fix.S.Result.ReadProblems.empty());
  EXPECT_EQ(fix.S.Result.FileMissingCount, 1);
}

// Directories that each hold two links to the next: 2^20 ways down, if each link led to a
// tree of its own. Read once, the 21 directories are all there is.
TEST(DirectoryScanFollowingLinks, ATreeOfLinksEnds) {
  test::TempDir disk;
  const std::string r = disk / "R/", s = disk / "S/";
  test::MakeDir(r);
  constexpr int kDepth = 20;
  for (int k = 0; k <= kDepth; ++k) {
    const std::string dir = r + "d" + std::to_string(k);
    test::MakeDir(dir);
    test::WriteFile(dir + "/f", std::to_string(k));
    if (k == kDepth) continue;
    for (const char* link : {"/x", "/y"})
      ASSERT_EQ(symlink(("../d" + std::to_string(k + 1)).c_str(), (dir + link).c_str()), 0);
  }
  ASSERT_EQ(std::system(("cp -a '" + r + "' '" + s + "'").c_str()), 0);
  for (int jobs : {1, 4}) {
    SCOPED_TRACE(jobs);
    std::unique_ptr<FileSystem> reader = MakeDiskFileSystem(jobs);
    SessionFixture fix(*reader);
    fix.S.Options.FollowLinks = true;
    test::StartRun(fix.S, r, s);
    EXPECT_EQ(fix.Outcome().End, RunEnd::Completed);
    EXPECT_TRUE(fix.S.Result.ReadProblems.empty());
    EXPECT_EQ(fix.S.MatchedDirCount, kDepth + 1);
    for (ErrorKind kind : kErrorKinds)
      EXPECT_EQ(fix.ErrorFile(kind), "") << kind;
  }
}

// A root whose path comes to lead to another directory during the run: the run reads on
// from the directory it began with and ends as one that did not complete, whether the
// change is noticed after a failed listing or at the end.
TEST(DirectoryScanRoots, ARootReplacedDuringTheRunIsARunThatDidNotComplete) {
  for (bool failedListing : {false, true}) {
    SCOPED_TRACE(failedListing);
    FakeFileSystem fs;
    AddExampleTree1(fs, "/R/");
    AddExampleTree1(fs, "/S/");
    fs.AddDir("/T/");
    if (failedListing) fs.FailListing("/S/lib/", EACCES);
    SessionFixture fix(fs);
    fix.Listener.OnYield = [&](int64_t) {
      if (!fs.Listed().empty() && fs.Listed().back() == "/S/") fs.AliasIdentity("/S/", "/T/");
    };
    test::StartRun(fix.S, "/R/", "/S/");
    EXPECT_EQ(fix.Outcome().End, RunEnd::Failed);
    EXPECT_EQ(fix.Outcome().FailedPath, "/S/");
    EXPECT_EQ(fix.Outcome().FailureReason, "Replaced by another directory during the comparison");
    // Noticed at the failed listing, the run ends before the walk.
    EXPECT_EQ(fix.S.MatchedDirCount == 0, failedListing);
  }
}

}  // namespace
}  // namespace vantrel
