/*
 * Runs BuildFileTable against a fake file system and checks the table, the count, the recorded
 * problems and the yields it leaves behind. The fixture binds short names to one session and one
 * tree state, so a test that calls BuildFileTable again reuses the same table and sees whether old
 * contents leak through. Directory contents and failures are set up on the fake before the call
 * they should affect.
 */
#include "FileListing.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "Session.h"
#include "TestSupport.h"

namespace vantrel {
namespace {

using test::FakeFileSystem;
using test::SessionFixture;

using test::NameAndLength;
using test::NamesAndLengths;

class FileListingTest : public ::testing::Test {
 protected:
  // Declaration order matters: fix is built from fs, S refers into fix, and table and count refer
  // into tree.
  FakeFileSystem fs;
  SessionFixture fix{fs};
  Session& S = fix.S;
  TreeState tree;
  EntryTable& table = tree.FileTable;
  int32_t& count = tree.FileCount;

  // No listing can give -1, so a count that BuildFileTable fails to write shows up in the checks.
  FileListingTest() { count = -1; }

  // The listing comes back as ".", "..", then c.txt, b.txt, sub/, A.txt, in that order.
  void AddMixedDirectory() {
    fs.AddFile("/d/c.txt", 30);
    fs.AddFile("/d/b.txt", 20);
    fs.AddDir("/d/sub/");
    fs.AddFile("/d/sub/inner.txt", 5);
    fs.AddFile("/d/A.txt", 10);
  }
};

TEST_F(FileListingTest, FilesSortedWithTheirLengthsAndNothingElse) {
  AddMixedDirectory();

  EXPECT_TRUE(BuildFileTable(S, tree, "/d/"));

  EXPECT_EQ(NamesAndLengths(table),
            (std::vector<NameAndLength>{{"A.txt", 10}, {"b.txt", 20}, {"c.txt", 30}}));
  EXPECT_EQ(count, 3);
  for (const auto& entry : table) {
    EXPECT_FALSE(entry.Matched);
    EXPECT_EQ(entry.State, ReadState::Read);
  }
  // Only /d/ itself was listed: sub/ is left out without being entered.
  EXPECT_EQ(fs.Listed(), (std::vector<std::string>{"/d/"}));
  EXPECT_TRUE(S.Result.ReadProblems.empty());
}

// /dirs/ holds nothing but subdirectories, so it counts as empty although a file lies deeper. A
// file of length 0 is still an entry.
TEST_F(FileListingTest, EmptyResults) {
  fs.AddDir("/empty/");
  fs.AddDir("/dirs/x/");
  fs.AddDir("/dirs/y/");
  fs.AddFile("/dirs/x/deeper", 1);
  fs.AddFile("/zero/nothing", 0);

  for (const char* dir : {"/empty/", "/dirs/"}) {
    count = -1;
    EXPECT_TRUE(BuildFileTable(S, tree, dir)) << dir;
    EXPECT_EQ(count, 0) << dir;
    EXPECT_TRUE(table.Empty()) << dir;
  }
  EXPECT_TRUE(BuildFileTable(S, tree, "/zero/"));
  EXPECT_EQ(NamesAndLengths(table), (std::vector<NameAndLength>{{"nothing", 0}}));
}

TEST_F(FileListingTest, TableIsEmptiedFirst) {
  AddMixedDirectory();
  fs.AddFile("/other/zzz", 1);
  ASSERT_TRUE(BuildFileTable(S, tree, "/d/"));
  // Marks the old entries so that a flag carried over into the new first entry, table[1], would be
  // noticed.
  for (auto& entry : table)
    entry.Matched = true;

  EXPECT_TRUE(BuildFileTable(S, tree, "/other/"));

  EXPECT_EQ(NamesAndLengths(table), (std::vector<NameAndLength>{{"zzz", 1}}));
  EXPECT_EQ(count, 1);
  EXPECT_FALSE(table[1].Matched);
}

TEST_F(FileListingTest, YieldsOncePerListedName) {
  AddMixedDirectory();

  BuildFileTable(S, tree, "/d/");

  // ".", "..", c.txt, b.txt, sub, A.txt
  EXPECT_EQ(fix.Listener.Yields, 6);
}

struct StopCase {
  int64_t yield;
  std::vector<NameAndLength> left;
};

TEST_F(FileListingTest, StopKeepsWhatWasListedUnsorted) {
  AddMixedDirectory();
  const std::vector<StopCase> cases = {
      {1, {}},
      {3, {}},
      {4, {{"c.txt", 30}}},
      {5, {{"c.txt", 30}, {"b.txt", 20}}},
      {6, {{"c.txt", 30}, {"b.txt", 20}}},
  };
  for (const auto& c : cases) {
    // The cases share one fixture: without this reset the yields of earlier cases would add up and
    // the stop flag would still be set.
    fix.Listener.Yields = 0;
    S.StopRequested = false;
    fix.Listener.StopAtYield(c.yield);
    count = -1;

    BuildFileTable(S, tree, "/d/");

    EXPECT_TRUE(S.StopRequested);
    EXPECT_EQ(fix.Listener.Yields, c.yield) << "listing went on after the stop";
    EXPECT_EQ(NamesAndLengths(table), c.left) << "stop at yield " << c.yield;
    EXPECT_EQ(count, table.Length()) << "stop at yield " << c.yield;
  }
}

TEST_F(FileListingTest, UnlistableDirectoryIsAProblem) {
  AddMixedDirectory();
  ASSERT_TRUE(BuildFileTable(S, tree, "/d/"));
  // The table holds three files by now, so finding it empty below shows that a failed listing
  // clears it too.
  fs.FailListing("/d/", EACCES);

  EXPECT_FALSE(BuildFileTable(S, tree, "/d/"));

  EXPECT_TRUE(table.Empty());
  EXPECT_EQ(count, 0);
  ASSERT_EQ(S.Result.ReadProblems.size(), 1u);
  EXPECT_EQ(S.Result.ReadProblems[0], (ReadProblem{"/d/", "Permission denied"}));
  EXPECT_EQ(fix.Listener.Problems, S.Result.ReadProblems);
  EXPECT_FALSE(S.StopRequested) << "one directory does not end the run";
}

TEST_F(FileListingTest, EntryThatCannotBeQueriedStaysUnknown) {
  AddMixedDirectory();
  fs.FailQuery("/d/b.txt", EACCES);
  fs.FailQuery("/d/sub/", EIO);  // its type is unknown too, so it cannot be left out

  EXPECT_TRUE(BuildFileTable(S, tree, "/d/"));

  // The three files plus sub, which appears in the table and in its problem's path without the
  // trailing slash.
  ASSERT_EQ(count, 4);
  std::vector<std::pair<std::string, ReadState>> states;
  for (const auto& entry : table)
    states.emplace_back(entry.Name, entry.State);
  EXPECT_EQ(states, (std::vector<std::pair<std::string, ReadState>>{{"A.txt", ReadState::Read},
                                                                    {"b.txt", ReadState::Unknown},
                                                                    {"c.txt", ReadState::Read},
                                                                    {"sub", ReadState::Unknown}}));
  EXPECT_EQ(S.Result.ReadProblems, (std::vector<ReadProblem>{{"/d/b.txt", "Permission denied"},
                                                             {"/d/sub", "Input/output error"}}));
}

}  // namespace
}  // namespace vantrel
