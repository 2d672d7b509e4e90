/*
 * Checks whole comparison runs of two directory trees: their events, counters, error files,
 * matched directories and progress values. A tree is written as a list of paths and lengths, then
 * placed in a fake file system or on disk, and a session fixture runs over it. Tests step into a
 * run through the listener's OnYield callback, which is called from inside the run and can record
 * its state, pause it or stop it. StartRun takes a run to its end, while tests that need the state
 * before the finish call RunComparison and then FinishComparison themselves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ComparisonRun.h"
#include "ErrorFiles.h"
#include "RunSupport.h"
#include "Session.h"
#include "TestSupport.h"

namespace vantrel {
namespace {

using test::CrLfLines;
using test::FakeFileSystem;
using test::MissingRecords;
using test::SessionFixture;
using test::StartRun;
using test::Strings;
using Lines = std::vector<std::string>;

// One entry of a tree: a path relative to the root, ending in "/" for a directory, and a
// file's length.
struct Node {
  // The trailing slash alone marks a directory: "m" without it would become an empty file. The
  // path must not be empty, because back() is called on it.
  std::string path;
  int64_t length = 0;
};
using Tree = std::vector<Node>;

// Root and path are joined as they stand, so root must end in "/": "/R/" and "m/f" give "/R/m/f".
void AddTree(FakeFileSystem& fs, const std::string& root, const Tree& tree) {
  fs.AddDir(root);
  for (const Node& node : tree) {
    if (node.path.back() == '/') {
      fs.AddDir(root + node.path);
    } else {
      fs.AddFile(root + node.path, node.length);
    }
  }
}

// The on-disk counterpart of AddTree. Entries are made in list order, and the mixed trees name a
// directory before what lies in it. A file is filled with "x" up to its length.
void MakeTree(const std::string& root, const Tree& tree) {
  test::MakeDir(root);
  for (const Node& node : tree) {
    if (node.path.back() == '/') {
      test::MakeDir(root + node.path);
    } else {
      test::WriteFile(root + node.path, std::string(static_cast<size_t>(node.length), 'x'));
    }
  }
}

// Two trees with differences of every kind, at the root and in matched directories.
const Tree kMixed1 = {{"old/"},   {"old/deep/"}, {"a.txt", 5}, {"b.txt", 1}, {"m/"},
                      {"m/f", 1}, {"m/g", 2},    {"m/h", 3},   {"n/"},       {"n/x", 1}};
// Against the first tree, a.txt and m/f differ in length, while m/g and m/G have the same length
// and pair despite their case, so they appear in none of the expected records.
const Tree kMixed2 = {{"new/"},   {"a.txt", 6}, {"c.txt", 1}, {"m/"},
                      {"m/f", 2}, {"m/G", 2},   {"m/i", 3},   {"n/"}};

// A missing directory gives one record for its top: old/deep/ gets none of its own, being inside
// old/.
const Lines kMixedDirRecords = {"/R/OLD/ in /S/", "/S/NEW/ in /R/"};
// The order follows the walk: the root, then m/, then n/, and within a directory the first tree's
// files before the second's. The last record is the sole one from n/, which the stop test relies
// on.
const Lines kMixedFileRecords = {"/R/B.TXT in /S/", "/S/C.TXT in /R/", "/R/M/H in /S/M/",
                                 "/S/M/I in /R/M/", "/R/N/X in /S/N/"};
// The numbering runs on across directories: 1 is from the root, 2 from m/. Each record closes with
// an empty line, which the pause checks look for.
const std::string kMixedSizeRecords =
    CrLfLines({" 1-        \"   /R/A.TXT   \"    has size    5  Bytes",
               "While   \"   /S/A.TXT   \"    has size    6  Bytes", "",
               " 2-        \"   /R/M/F   \"    has size    1  Bytes",
               "While   \"   /S/M/F   \"    has size    2  Bytes", ""});

class ComparisonRunTest : public ::testing::Test {
 protected:
  FakeFileSystem fs;
  // Built on fs and so declared after it, as S, which refers into this fixture, comes after both.
  // Tests add their trees to fs later, before the run starts.
  SessionFixture fix{fs};
  Session& S = fix.S;

  void Mixed() {
    AddTree(fs, "/R/", kMixed1);
    AddTree(fs, "/S/", kMixed2);
  }
  // Prepares the session for a direct call of RunComparison. FreshStart has to be false here,
  // since a run that finishes with it set ends in a reset.
  void Select() {
    S.Tree[0].RootPath = "/R/";
    S.Tree[1].RootPath = "/S/";
    S.DirsSelected = true;
    S.FreshStart = false;
    S.Proceed = true;
  }
  // What the progress window's Pause button and the command that ends the pause do inside a
  // yield; after closing, the files must hold complete records only.
  void Pause(bool newSession) {
    ASSERT_TRUE(CloseErrorFiles(S));
    for (ErrorKind kind : kErrorKinds) {
      std::string file = fix.ErrorFile(kind);
      // An empty file passes, as no record may have been written yet. Otherwise the text must end
      // with a record's closing empty line; a record cut in the middle would not.
      EXPECT_TRUE(file.empty() || file.ends_with("\r\n\r\n")) << kind << ": " << file;
    }
    // Set together with the stop, this makes FinishComparison reset the session after it has told
    // the run's end.
    if (newSession) S.FreshStart = true;
    S.StopRequested = true;
    S.Proceed = true;
    ASSERT_TRUE(ReopenErrorFiles(S));
  }
};

TEST_F(ComparisonRunTest, CompletedRunTellsItsPhasesAndOutcome) {
  Mixed();
  int64_t inactive = 0;
  // The yields are counted here and checked once after the run, so a failure gives one message and
  // not one for each yield.
  fix.Listener.OnYield = [&](int64_t) { inactive += S.RunActive ? 0 : 1; };
  StartRun(S, "/R/", "/S/");

  EXPECT_EQ(inactive, 0) << "RunActive is true at every yield of the run";
  EXPECT_EQ(fix.Listener.Events, (Lines{"reading", "comparing", "finished"}));
  RunOutcome expected;
  expected.DirMissingCount = 2;
  expected.FileMissingCount = 5;
  expected.SizeErrorCount = 2;
  EXPECT_EQ(fix.Outcome(), expected);
  EXPECT_EQ(MissingRecords(fix.ErrorFile(ErrorKind::DirectoryMissing)), kMixedDirRecords);
  EXPECT_EQ(MissingRecords(fix.ErrorFile(ErrorKind::FileMissing)), kMixedFileRecords);
  EXPECT_EQ(fix.ErrorFile(ErrorKind::FileSize), kMixedSizeRecords);
  EXPECT_EQ(S.Result.DirMissingCount, 2);
  EXPECT_EQ(S.Result.FileMissingCount, 5);
  EXPECT_EQ(S.Result.SizeErrorCount, 2);
  EXPECT_EQ(Strings(S.MatchedDirs), (Lines{"m/", "n/"}));
  EXPECT_EQ(S.Progress, 500.0f);
  EXPECT_FALSE(S.RunActive);
  EXPECT_TRUE(S.DirsSelected);
  EXPECT_TRUE(S.Result.ReadProblems.empty());
  // The walk takes the files the scan kept: no directory is listed twice.
  Lines listed = fs.Listed();
  // adjacent_find compares neighbours only, so the list must be sorted for a repeated directory to
  // be found.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(std::adjacent_find(listed.begin(), listed.end()), listed.end());
}

TEST_F(ComparisonRunTest, PausesAtEveryYieldChangeNothing) {
  Mixed();
  // A separate file system with the same trees gives an undisturbed run to compare with.
  FakeFileSystem same;
  AddTree(same, "/R/", kMixed1);
  AddTree(same, "/S/", kMixed2);
  SessionFixture plain(same);
  StartRun(plain.S, "/R/", "/S/");

  int64_t pauses = 0;
  // Unlike Pause, this closes and reopens the files without asking for a stop, so the run goes on
  // to its end. A failed ASSERT leaves the callback, not the test.
  fix.Listener.OnYield = [&](int64_t) {
    ASSERT_TRUE(CloseErrorFiles(S));
    for (ErrorKind kind : kErrorKinds) {
      std::string file = fix.ErrorFile(kind);
      ASSERT_TRUE(file.empty() || file.ends_with("\r\n\r\n")) << kind << ": " << file;
    }
    ASSERT_TRUE(ReopenErrorFiles(S));
    ++pauses;
  };
  StartRun(S, "/R/", "/S/");
  // Guards against an empty proof: with few or no yields the files would match without the pauses
  // having been tried.
  EXPECT_GT(pauses, 100);
  for (ErrorKind kind : kErrorKinds)
    EXPECT_EQ(fix.ErrorFile(kind), plain.ErrorFile(kind));
  EXPECT_TRUE(S.Result.ReadProblems.empty());
}

TEST_F(ComparisonRunTest, IdenticalTreesOnDiskFindNothing) {
  test::TempDir disk;
  test::MakeDir(disk / "R");
  test::MakeDir(disk / "S");
  test::MakeExampleTree1(disk / "R/");
  test::MakeExampleTree1(disk / "S/");
  for (int jobs : {1, 4}) {
    SCOPED_TRACE(jobs);
    std::unique_ptr<FileSystem> reader = MakeDiskFileSystem(jobs);
    SessionFixture real(*reader);
    StartRun(real.S, disk / "R/", disk / "S/");

    EXPECT_EQ(real.Listener.Events, (Lines{"reading", "comparing", "finished"}));
    EXPECT_EQ(real.Outcome(), RunOutcome{});
    for (ErrorKind kind : kErrorKinds)
      EXPECT_EQ(real.ErrorFile(kind), "") << kind;
    Lines matched = Strings(real.S.MatchedDirs);
    ASSERT_EQ(matched.size(), 7u);
    // The first three places are fixed. The next level is compared as a set, so its order is left
    // open, but app/src/util/, one level deeper, must come last.
    EXPECT_EQ(Lines(matched.begin(), matched.begin() + 3), (Lines{"app/", "docs/", "lib/"}));
    EXPECT_EQ(std::set<std::string>(matched.begin() + 3, matched.end()),
              (std::set<std::string>{"app/res/", "app/src/", "lib/src/", "app/src/util/"}));
    EXPECT_EQ(matched.back(), "app/src/util/");
    EXPECT_EQ(real.S.Progress, 500.0f);
    EXPECT_FALSE(real.S.RunActive);
  }
}

// Progress seen at the yields of a run on two roots with n directories d1..dn each.
TEST(ComparisonRunProgress, StepByStepInSinglePrecision) {
  for (int n : {0, 6}) {
    FakeFileSystem fs;
    Tree tree = {{"f", 1}};
    for (int k = 1; k <= n; ++k)
      tree.push_back({"d" + std::to_string(k) + "/"});
    AddTree(fs, "/R/", tree);
    AddTree(fs, "/S/", tree);
    SessionFixture fix(fs);
    Session& S = fix.S;
    std::vector<float> seen;
    fix.Listener.OnYield = [&](int64_t) { test::NoteChange(seen, S.Progress); };
    S.Tree[0].RootPath = "/R/";
    S.Tree[1].RootPath = "/S/";
    S.FreshStart = false;
    // Called without FinishComparison, which would put Progress at 500 and hide the value the walk
    // ended on.
    RunComparison(S);

    // The directory comparison's yields see 150 plus k steps of 50 / (DirCount1 + 1); the
    // walk's see 200 plus k shares of 300 / (n + 1), each sum rounded as it is stored.
    const int32_t dirCount1 = n + 1;
    // With n = 0 the step is 50 / 2 = 25, so the yields see 10, 75, 150, 175 and 200. With n = 6
    // it is 50 / 8 = 6.25, and seven steps lead from 150 to 193.75.
    const float step = static_cast<float>(50.0 / (dirCount1 + 1));
    const float share = static_cast<float>(300.0 / (n + 1));
    std::vector<float> expected = {10, 75, 150};
    for (float v : test::Sums(150, step, dirCount1))
      expected.push_back(v);
    expected.push_back(200);
    std::vector<float> walk = test::Sums(200, share, n);
    // The last sum is stored after the walk's last yield, so it is missing from seen and is
    // checked on S.Progress instead. For n = 6 it is about 457.1, six shares of 300 / 7. For n = 0
    // walk is empty, and end() - 1 would be invalid.
    if (n > 0) expected.insert(expected.end(), walk.begin(), walk.end() - 1);
    EXPECT_EQ(seen, expected) << n << " directories";
    EXPECT_EQ(S.Progress, n > 0 ? walk.back() : 200.0f) << n;
    EXPECT_LT(S.Progress, 500.0f);
    EXPECT_EQ(S.MatchedDirCount, n);

    FinishComparison(S);
    EXPECT_EQ(S.Progress, 500.0f);
  }
}

TEST(ComparisonRunProgress, DeepFirstTreeClimbsTo150ThenDropsTo75) {
  FakeFileSystem fs;
  Tree deep;
  std::string path;
  for (int level = 1; level <= 16; ++level)
    deep.push_back({path += "d/"});
  AddTree(fs, "/R/", deep);
  AddTree(fs, "/S/", {});
  SessionFixture fix(fs);
  std::vector<float> seen;
  fix.Listener.OnYield = [&](int64_t) { test::NoteChange(seen, fix.S.Progress); };
  StartRun(fix.S, "/R/", "/S/");
  std::vector<float> expected;
  // Fifteen values from 10 to 150, then 75 and 150 again, make the seventeen compared below. The
  // later phases add more to seen, so only its beginning is checked.
  for (int v = 10; v <= 150; v += 10)
    expected.push_back(static_cast<float>(v));
  expected.push_back(75);
  expected.push_back(150);
  // Must be an ASSERT: with fewer values, begin() + 17 below would run past the end.
  ASSERT_GE(seen.size(), expected.size());
  EXPECT_EQ(std::vector<float>(seen.begin(), seen.begin() + 17), expected);
  EXPECT_EQ(MissingRecords(fix.ErrorFile(ErrorKind::DirectoryMissing)), (Lines{"/R/D/ in /S/"}));
}

TEST_F(ComparisonRunTest, StopDuringTheScanOfTree1) {
  Mixed();
  Select();
  fix.Listener.OnYield = [&](int64_t n) {
    // The fifth yield still falls in the scan of the first tree, as the missing "comparing" event
    // and the unlisted second tree confirm.
    if (n == 5) Pause(false);
  };
  RunComparison(S);
  EXPECT_EQ(S.Progress, 75.0f);
  for (const std::string& listed : fs.Listed())
    EXPECT_EQ(listed.rfind("/S/", 0), std::string::npos);
  FinishComparison(S);

  EXPECT_EQ(fix.Listener.Events, (Lines{"reading", "finished"}));
  RunOutcome stopped;
  stopped.End = RunEnd::Stopped;
  EXPECT_EQ(fix.Outcome(), stopped);
  for (ErrorKind kind : kErrorKinds)
    EXPECT_EQ(fix.ErrorFile(kind), "") << kind;
  EXPECT_EQ(S.Progress, 500.0f);
  EXPECT_FALSE(S.RunActive);
}

TEST_F(ComparisonRunTest, StopDuringTheWalkKeepsWhatWasWritten) {
  Mixed();
  Select();
  bool paused = false;
  fix.Listener.OnYield = [&](int64_t) {
    // CurrentPath may stay the same over several yields; the flag limits the pause to the first of
    // them.
    if (!paused && S.Tree[0].CurrentPath == "/R/n/") {
      paused = true;
      Pause(false);
    }
  };
  RunComparison(S);
  FinishComparison(S);

  // The stop comes on entering n/, before its x is reported, so the last of the five records is
  // missing. Both size records come from earlier directories and stay.
  Lines before(kMixedFileRecords.begin(), kMixedFileRecords.end() - 1);
  EXPECT_EQ(MissingRecords(fix.ErrorFile(ErrorKind::FileMissing)), before);
  EXPECT_EQ(fix.ErrorFile(ErrorKind::FileSize), kMixedSizeRecords);
  EXPECT_EQ(S.Result.FileMissingCount, 4);
  EXPECT_EQ(fix.Outcome().End, RunEnd::Stopped);
  EXPECT_EQ(fix.Outcome().DirMissingCount, 2);
  EXPECT_EQ(fix.Outcome().FileMissingCount, 4);
  EXPECT_EQ(fix.Outcome().SizeErrorCount, 2);
  EXPECT_TRUE(fix.Outcome().AnyError());
  EXPECT_EQ(S.Progress, 500.0f);
  EXPECT_FALSE(S.RunActive);
}

TEST_F(ComparisonRunTest, NewSessionDuringAPauseResetsAtTheFinish) {
  Mixed();
  Select();
  bool paused = false;
  fix.Listener.OnYield = [&](int64_t) {
    // By now the root has been walked, giving b.txt and c.txt as missing; h and i in m/ are not
    // reached. Hence the count of 2 below.
    if (!paused && S.Tree[0].CurrentPath == "/R/m/") {
      paused = true;
      Pause(true);
    }
  };
  RunComparison(S);
  FinishComparison(S);

  // The run's end is told first, with what it found, then the reset.
  EXPECT_EQ(fix.Listener.Events, (Lines{"reading", "comparing", "finished", "reset"}));
  EXPECT_EQ(fix.Outcome().End, RunEnd::Stopped);
  EXPECT_EQ(fix.Outcome().FileMissingCount, 2);
  EXPECT_EQ(S.Progress, 10.0f);
  EXPECT_FALSE(S.RunActive);
  EXPECT_FALSE(S.DirsSelected);
  EXPECT_FALSE(S.Proceed);
  EXPECT_FALSE(S.ProgressVisible);
  EXPECT_TRUE(S.FreshStart);
  // The reset leaves the counters, the paths and the stop request alone.
  EXPECT_EQ(S.Result.FileMissingCount, 2);
  EXPECT_EQ(S.Tree[0].RootPath, "/R/");
  EXPECT_TRUE(S.StopRequested);
}

// The states a front end sees as its commands move the session through two runs: one
// paused and stopped, one paused and ended by New Session, in which Resume is refused.
TEST_F(ComparisonRunTest, SessionCommandsMoveTheStateFrontEndsAsk) {
  Mixed();
  Lines seen;
  auto note = [&](const char* step) {
    // Indexed by the numeric value of the state, so the names must stay in the order of that
    // enumeration.
    static const char* const kNames[] = {"idle",   "ready",    "running",
                                         "paused", "stopping", "finished"};
    seen.push_back(std::string(step) + ": " + kNames[static_cast<int>(StateOf(S))]);
  };
  ResetSession(S);
  note("start-up");
  ChooseRoots(S, "/R/", "/S/");
  note("chosen");
  auto pauseAt = [&](int64_t yield, bool newSession) {
    // Yields go on counting between runs; setting them to 0 makes n == 1 the first yield of the
    // coming run.
    fix.Listener.Yields = 0;
    // yield and newSession are captured by value because the callback runs after pauseAt has
    // returned, when its parameters are gone.
    fix.Listener.OnYield = [&, yield, newSession](int64_t n) {
      if (n == 1) note("first yield");
      if (n != yield) return;
      BeginPause(S);
      note("pause");
      RequestStop(S);
      // Within a run this only marks the session: the state is "stopping" here and becomes "idle"
      // once the run has ended.
      if (newSession) EndSession(S);
      note(newSession ? "new session" : "stop");
      if (newSession) {
        EXPECT_FALSE(ResumeRun(S)) << "no run may begin inside the old one";
      }
      EndPause(S);
    };
  };
  pauseAt(20, false);
  ASSERT_TRUE(ResumeRun(S));
  StartNewRun(S);
  note("run ended");
  RunAgain(S);
  note("compare again");
  pauseAt(20, true);
  StartNewRun(S);
  note("run ended");
  ChooseRoots(S, "/R/", "/S/");
  // With no run active the reset happens at once, which accounts for the last "reset" event below.
  EndSession(S);
  note("new session");

  EXPECT_EQ(seen, (Lines{"start-up: idle", "chosen: ready", "first yield: running", "pause: paused",
                         "stop: stopping", "run ended: finished", "compare again: ready",
                         "first yield: running", "pause: paused", "new session: stopping",
                         "run ended: idle", "new session: idle"}));
  // Neither run tells "comparing", so yield 20 lies before that phase in both.
  EXPECT_EQ(fix.Listener.Events,
            (Lines{"reset", "reading", "finished", "reading", "finished", "reset", "reset"}));
}

TEST(ComparisonRunRepeat, SecondRunOnDiskReportsExactlyWhatTheFirstDid) {
  test::TempDir disk;
  MakeTree(disk / "R/", kMixed1);
  MakeTree(disk / "S/", kMixed2);
  for (int jobs : {1, 4}) {
    SCOPED_TRACE(jobs);
    std::unique_ptr<FileSystem> reader = MakeDiskFileSystem(jobs);
    SessionFixture fix(*reader);
    Session& S = fix.S;

    StartRun(S, disk / "R/", disk / "S/");
    std::map<ErrorKind, std::string> first;
    for (ErrorKind kind : kErrorKinds)
      first[kind] = fix.ErrorFile(kind);
    Lines matched = Strings(S.MatchedDirs);
    EXPECT_EQ(matched, (Lines{"m/", "n/"}));
    // Checking the first run's counts keeps two equally empty runs from passing as equal.
    EXPECT_EQ(MissingRecords(first[ErrorKind::DirectoryMissing]).size(), 2u);
    EXPECT_EQ(MissingRecords(first[ErrorKind::FileMissing]).size(), 5u);

    // New Session with no run active, then the same selection again.
    S.FreshStart = true;
    ResetSession(S);
    StartRun(S, disk / "R/", disk / "S/");
    // Equal contents show that the second run replaced the error files and started the numbering
    // again at 1, rather than adding to them.
    for (ErrorKind kind : kErrorKinds)
      EXPECT_EQ(fix.ErrorFile(kind), first[kind]) << kind;
    EXPECT_EQ(Strings(S.MatchedDirs), matched);
    EXPECT_EQ(S.MatchedDirCount, 2);
    // The reset leaves the counters alone, so the new run itself must clear them; otherwise the
    // second run would end with 4, 10 and 4.
    EXPECT_EQ(S.Result.DirMissingCount, 2);
    EXPECT_EQ(S.Result.FileMissingCount, 5);
    EXPECT_EQ(S.Result.SizeErrorCount, 2);
    EXPECT_EQ(S.Progress, 500.0f);
  }
}

TEST(ComparisonRunRepeat, ANewRunReadsATreeMovedAwayAndReplacedSinceTheLast) {
  test::TempDir disk;
  for (const char* side : {"R", "S"}) {
    test::MakeDir(disk / side);
    test::MakeDir(disk / side + "/sub");
    test::WriteFile(disk / side + "/sub/same.txt", "1");
  }
  for (int jobs : {1, 4}) {
    SCOPED_TRACE(jobs);
    // The same reader serves both runs of a round, so anything it kept of the old R from the first
    // run would show up in the second.
    std::unique_ptr<FileSystem> reader = MakeDiskFileSystem(jobs);
    SessionFixture fix(*reader);
    StartRun(fix.S, disk / "R/", disk / "S/");
    EXPECT_EQ(fix.S.Result.FileMissingCount, 0);

    // The user moves the tree away and puts another in its place before the next run.
    ASSERT_EQ(rename((disk / "R").c_str(), (disk / "old").c_str()), 0);
    test::MakeDir(disk / "R");
    test::MakeDir(disk / "R/sub");
    test::WriteFile(disk / "R/sub/new.txt", "22");
    fix.S.FreshStart = true;
    ResetSession(fix.S);
    StartRun(fix.S, disk / "R/", disk / "S/");
    // same.txt is now missing in R and new.txt in S, one file in each direction. A stale view of R
    // would give 0.
    EXPECT_EQ(fix.S.Result.FileMissingCount, 2);
    EXPECT_NE(fix.ErrorFile(ErrorKind::FileMissing).find("/R/SUB/NEW.TXT"), std::string::npos);

    // Put things back for the next round.
    ASSERT_EQ(system(("rm -rf '" + disk / "R" + "'").c_str()), 0);
    ASSERT_EQ(rename((disk / "old").c_str(), (disk / "R").c_str()), 0);
  }
}

}  // namespace
}  // namespace vantrel
