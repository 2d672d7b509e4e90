/*
 * Checks how CompareDirTables pairs the directory tables of two trees, and how FindDirEntry looks
 * one name up. The fixture loads two ready-made tables, while the parameterized cases scan theirs
 * from a fake file system with BuildDirTable first. Either way the error files are created before
 * the comparison and closed before their text is checked. Results are read from the session: the
 * missing-directory records, the matched paths, the counts and, for the example, the progress.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "DirectoryComparison.h"
#include "DirectoryScan.h"
#include "ErrorFiles.h"
#include "RunSupport.h"
#include "Session.h"
#include "TestSupport.h"

namespace vantrel {
namespace {

using test::CrLfLines;
using test::ExampleTable1;
using test::FakeFileSystem;
using test::MakeTable;
using test::MissingRecords;
using test::SessionFixture;
using test::Strings;
using Paths = std::vector<std::string>;

// Tree 2 of the example, below /S/, already scanned (tree 1 is ExampleTable1).
EntryTable ExampleTable2() {
  // Entries count from 1, and each number is the index of the parent, 0 being the root. An empty
  // name closes a level and holds the index of the next such marker: 4 points to 8, 8 to 10, and
  // 10 holds 0 as the last. So util at 9 has parent 7 (src), whose parent is 1 (app), which gives
  // app/src/util/.
  return MakeTable({{"app", 0},
                    {"Docs", 0},
                    {"lib", 0},
                    {"", 8},
                    {"old", 2},
                    {"res", 1},
                    {"src", 1},
                    {"", 10},
                    {"util", 7},
                    {"", 0}});
}

class DirectoryComparisonTest : public ::testing::Test {
 protected:
  // Declared before fix, which is constructed from it; members are initialized in the order of
  // their declaration.
  FakeFileSystem fs;
  SessionFixture fix{fs};
  Session& S = fix.S;

  // Sets by hand what a scan would leave behind. It returns void because ASSERT_TRUE can be used
  // only in a void function.
  void LoadExample() {
    S.Tree[0].RootPath = "/R/";
    S.Tree[1].RootPath = "/S/";
    S.Tree[0].DirTable = ExampleTable1();
    S.Tree[1].DirTable = ExampleTable2();
    // The count takes in the three markers as well as the seven directories.
    S.Tree[0].DirCount = 10;
    S.Tree[1].DirCount = 10;
    // Must be the index of the first empty name in the table, or the levels would be split in the
    // wrong place.
    S.Tree[0].FirstMarker = 4;
    S.Tree[1].FirstMarker = 4;
    S.Progress = 150;
    ASSERT_TRUE(CreateErrorFiles(S));
  }
};

TEST_F(DirectoryComparisonTest, ExampleTreesGiveThreeRecordsAndFiveMatches) {
  LoadExample();
  CompareDirTables(S);
  ASSERT_TRUE(CloseErrorFiles(S));

  // Numbering runs on from tree 1's missing directories to tree 2's. Docs/old/ has no record of
  // its own, as its parent is already reported missing.
  EXPECT_EQ(fix.ErrorFile(ErrorKind::DirectoryMissing),
            CrLfLines({" 1-        \"   /R/DOCS/   \"    does not exist in   \"   /S/\"", "",
                       " 2-        \"   /R/LIB/SRC/   \"    does not exist in   \"   /S/LIB/\"", "",
                       " 3-        \"   /S/DOCS/   \"    does not exist in   \"   /R/\"", ""}));
  EXPECT_EQ(S.Result.DirMissingCount, 3);
  // Matches come level by level, relative to the roots, so one path serves both trees.
  EXPECT_EQ(Strings(S.MatchedDirs),
            (Paths{"app/", "lib/", "app/res/", "app/src/", "app/src/util/"}));
  EXPECT_EQ(S.MatchedDirCount, 5);
  // The comparison uses the tables up, yet the counts checked below keep their values.
  EXPECT_TRUE(S.Tree[0].DirTable.Empty());
  EXPECT_TRUE(S.Tree[1].DirTable.Empty());
  EXPECT_EQ(S.Tree[0].DirCount, 10);
  EXPECT_EQ(S.Tree[1].DirCount, 10);
  EXPECT_EQ(fix.ErrorFile(ErrorKind::FileMissing), "");
  EXPECT_EQ(fix.ErrorFile(ErrorKind::FileSize), "");

  // 50 / 11 once in double, rounded to single, then added at each of the 10 entries of tree 1.
  const float step = static_cast<float>(50.0 / 11);
  // The comparison is exact, so the expected value is built by the same ten single-precision
  // additions; one multiplication could round differently. It comes to about 195.45, short of 200.
  EXPECT_EQ(S.Progress, test::Sums(150.0f, step, 10).back());
  EXPECT_LT(S.Progress, 200.0f);
}

TEST_F(DirectoryComparisonTest, FindDirEntryMatchesTheWholePathExactly) {
  EntryTable table = ExampleTable2();
  // The path is that of the parent (its index in the table) and the name.
  struct Case {
    std::string name, path;
    int64_t parent;
    int32_t lo, hi, expected;
  };
  // The ranges 1-3, 5-7 and 9-9 are the three levels without their markers. docs misses because
  // only Docs is there, src under parent 3 misses because the src at 7 belongs to app, and the
  // last case is an empty range, low above high. 0 means not found, which no entry can be mistaken
  // for as indices start at 1.
  for (const Case& c : std::vector<Case>{{"app", "app/", 0, 1, 3, 1},
                                         {"docs", "docs/", 0, 1, 3, 0},
                                         {"Docs", "Docs/", 0, 1, 3, 2},
                                         {"lib", "lib/", 0, 1, 3, 3},
                                         {"old", "Docs/old/", 2, 5, 7, 5},
                                         {"src", "app/src/", 1, 5, 7, 7},
                                         {"src", "lib/src/", 3, 5, 7, 0},
                                         {"util", "app/src/util/", 7, 9, 9, 9},
                                         {"app", "app/", 0, 2, 1, 0}}) {
    EntryRec entry;
    entry.Name = c.name;
    EXPECT_EQ(FindDirEntry(S, table, entry, c.parent, c.lo, c.hi), c.expected) << c.path;
  }
  // A stopped search also returns 0, though app stands at 1. The caller therefore has to look at
  // StopRequested before it takes 0 for a missing directory.
  S.StopRequested = true;
  EntryRec app;
  app.Name = "app";
  EXPECT_EQ(FindDirEntry(S, table, app, 0, 1, 3), 0);
}

TEST_F(DirectoryComparisonTest, StopDuringASearch) {
  // Yields of the walk: 1 entry app, 2 and 3 its search; 4 entry docs, 5 its search, 6 and 7
  // the scans around Docs, 8 after its record; 9 entry lib, 10 and 11 its search.
  struct Case {
    int64_t yield;
    Paths records;
  };
  for (const Case& c : std::vector<Case>{{5, {}}, {7, {}}, {10, {"/R/DOCS/ in /S/"}}}) {
    // Each case needs a session of its own, since a comparison empties its tables and a stop stays
    // requested.
    FakeFileSystem none;
    SessionFixture run(none);
    Session& R = run.S;
    R.Tree[0].RootPath = "/R/";
    R.Tree[1].RootPath = "/S/";
    R.Tree[0].DirTable = ExampleTable1();
    R.Tree[1].DirTable = ExampleTable2();
    R.Tree[0].DirCount = R.Tree[1].DirCount = 10;
    R.Tree[0].FirstMarker = R.Tree[1].FirstMarker = 4;
    ASSERT_TRUE(CreateErrorFiles(R));
    run.Listener.StopAtYield(c.yield);
    CompareDirTables(R);
    ASSERT_TRUE(CloseErrorFiles(R));
    EXPECT_EQ(MissingRecords(run.ErrorFile(ErrorKind::DirectoryMissing)), c.records)
        << "yield " << c.yield;
    EXPECT_EQ(R.Result.DirMissingCount, static_cast<int32_t>(c.records.size())) << c.yield;
    // The directory being searched for is neither matched nor reported.
    EXPECT_EQ(Strings(R.MatchedDirs), Paths{"app/"}) << "yield " << c.yield;
    EXPECT_EQ(R.MatchedDirCount, 1);
  }
}

// A record is written here in short form, the missing directory in upper case and then the
// directory of the other tree that lacks it.
struct TreeCase {
  const char* what;
  Paths dirs1, dirs2;  // relative to /R/ and /S/, in listing order
  Paths records;
  Paths matched;
  // GoogleTest finds this by argument-dependent lookup and prints the description in place of the
  // raw bytes of the struct.
  friend void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.what; }
};

class DirectoryComparisonCases : public ::testing::TestWithParam<TreeCase> {};

// Unlike the example, the order of the tables here comes from the engine's own scan and sort, so
// the expected order of records and matches depends on both.
TEST_P(DirectoryComparisonCases, RecordsAndMatches) {
  const TreeCase& c = GetParam();
  FakeFileSystem fs;
  test::AddDirs(fs, "/R/", c.dirs1);
  test::AddDirs(fs, "/S/", c.dirs2);
  SessionFixture fix(fs);
  Session& S = fix.S;
  S.Tree[0].RootPath = "/R/";
  S.Tree[1].RootPath = "/S/";
  BuildDirTable(S, S.Tree[0]);
  BuildDirTable(S, S.Tree[1]);
  ASSERT_TRUE(CreateErrorFiles(S));
  CompareDirTables(S);
  ASSERT_TRUE(CloseErrorFiles(S));

  EXPECT_EQ(MissingRecords(fix.ErrorFile(ErrorKind::DirectoryMissing)), c.records);
  EXPECT_EQ(S.Result.DirMissingCount, static_cast<int32_t>(c.records.size()));
  EXPECT_EQ(Strings(S.MatchedDirs), c.matched);
  EXPECT_EQ(S.MatchedDirCount, static_cast<int32_t>(c.matched.size()));
  EXPECT_TRUE(S.Tree[0].DirTable.Empty());
  EXPECT_TRUE(S.Tree[1].DirTable.Empty());
}

// Records and matches follow the level first and the table order within it: with tree 1 deeper,
// x/y/ of level 2 is reported before a/b/c/ of level 3, and d/ below the missing c/ is left out.
// Paths such as a/b/c/d/ bring their parents with them, which is why a/ can match without being
// listed.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, DirectoryComparisonCases,
    ::testing::Values(
        TreeCase{"names that differ only in case are missing on both sides, nothing below",
                 {"docs/", "docs/x/"},
                 {"Docs/", "Docs/y/"},
                 {"/R/DOCS/ in /S/", "/S/DOCS/ in /R/"},
                 {}},
        TreeCase{"a missing subtree is reported once",
                 {"a/", "a/b/", "a/b/c/", "k/"},
                 {"k/"},
                 {"/R/A/ in /S/"},
                 {"k/"}},
        TreeCase{"tree 2 without subdirectories",
                 {"a/", "a/x/", "b/"},
                 {},
                 {"/R/A/ in /S/", "/R/B/ in /S/"},
                 {}},
        TreeCase{"tree 1 without subdirectories",
                 {},
                 {"a/", "a/x/", "b/"},
                 {"/S/A/ in /R/", "/S/B/ in /R/"},
                 {}},
        TreeCase{"the first entry of level 1 differs in case",
                 {"Alpha/", "beta/"},
                 {"alpha/", "beta/"},
                 {"/R/ALPHA/ in /S/", "/S/ALPHA/ in /R/"},
                 {"beta/"}},
        // Level 2 of tree 1 sorts to b/src, a/src; tree 2's to b/src, c/src, a/src, so one
        // search finds its entry below the probe and the other above it.
        TreeCase{"the same name under different parents",
                 {"a/src/", "b/src/", "c/"},
                 {"a/src/", "b/src/", "c/src/"},
                 {"/S/C/SRC/ in /R/C/"},
                 {"a/", "b/", "c/", "b/src/", "a/src/"}},
        TreeCase{"tree 1 deeper than tree 2",
                 {"a/b/c/d/", "x/y/"},
                 {"a/b/", "x/"},
                 {"/R/X/Y/ in /S/X/", "/R/A/B/C/ in /S/A/B/"},
                 {"a/", "x/", "a/b/"}},
        TreeCase{"tree 2 deeper than tree 1", {"a/"}, {"a/b/c/"}, {"/S/A/B/ in /R/A/"}, {"a/"}}),
    [](const ::testing::TestParamInfo<TreeCase>& info) {
      // Test names may not hold spaces, so the index is used and not the description.
      return "Case" + std::to_string(info.index);
    });

}  // namespace
}  // namespace vantrel
