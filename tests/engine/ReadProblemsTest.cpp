#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ComparisonRun.h"
#include "FileListing.h"
#include "RunSupport.h"
#include "Session.h"
#include "TestSupport.h"
#include "Unprivileged.h"

namespace vantrel {
namespace {

using test::FakeFileSystem;
using test::MissingRecords;
using test::SessionFixture;
using test::StartRun;
using test::Strings;
using Lines = std::vector<std::string>;
using Problems = std::vector<ReadProblem>;

// Both trees hold a/ (with a subdirectory and a file of its own), b/ and a file at the
// root; tree 1 also has c/, which tree 2 lacks.
void AddTrees(FakeFileSystem& fs) {
  for (const std::string root : {"/R/", "/S/"}) {
    std::string side = root == "/R/" ? "1" : "2";
    fs.AddDir(root + "a/only" + side + "/");
    fs.AddFile(root + "a/file" + side, 1);
    fs.AddDir(root + "b/");
    fs.AddFile(root + "b/same", 4);
    fs.AddFile(root + "top", 2);
  }
  fs.AddDir("/R/c/");
}

int Count(const Lines& lines, const std::string& line) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

TEST(ReadProblems, UnlistableDirectoryOnEitherSide) {
  struct Case {
    std::string failing;  // directories whose listing fails
    Problems problems;
    Lines dirRecords;
  };
  const std::vector<Case> cases = {
      {"1",
       {{"/R/a/", "Permission denied"}, {"/R/c/", "Permission denied"}},
       // c/ exists although it could not be read, so it is still missing in tree 2.
       {"/R/C/ in /S/"}},
      {"2", {{"/S/a/", "Permission denied"}}, {"/R/C/ in /S/"}},
  };
  for (const Case& c : cases) {
    FakeFileSystem fs;
    AddTrees(fs);
    if (c.failing == "1") {
      fs.FailListing("/R/a/", EACCES);
      fs.FailListing("/R/c/", EACCES);
    } else {
      fs.FailListing("/S/a/", EACCES);
    }
    SessionFixture fix(fs);
    StartRun(fix.S, "/R/", "/S/");

    EXPECT_EQ(fix.S.Result.ReadProblems, c.problems) << "side " << c.failing;
    EXPECT_EQ(fix.Listener.Problems, c.problems) << "side " << c.failing;
    // Nothing below a/ on either side: neither of its subdirectories nor its files.
    EXPECT_EQ(MissingRecords(fix.ErrorFile(ErrorKind::DirectoryMissing)), c.dirRecords)
        << "side " << c.failing;
    EXPECT_EQ(fix.ErrorFile(ErrorKind::FileMissing), "") << "side " << c.failing;
    EXPECT_EQ(fix.ErrorFile(ErrorKind::FileSize), "") << "side " << c.failing;
    EXPECT_EQ(Strings(fix.S.MatchedDirs), Lines{"b/"}) << "side " << c.failing;
    // a/ is not listed again for its files, on either side.
    EXPECT_EQ(Count(fs.Listed(), "/R/a/"), 1);
    EXPECT_EQ(Count(fs.Listed(), "/S/a/"), 1);
    EXPECT_EQ(fix.S.Progress, 500.0f);
  }
}

TEST(ReadProblems, LinkLoopIsNotDescended) {
  FakeFileSystem fs;
  AddTrees(fs);
  fs.AddDir("/R/b/loop/");
  fs.AliasIdentity("/R/b/loop/", "/R/");
  fs.AddDir("/S/b/loop/deeper/");
  fs.AddFile("/S/b/loop/file", 1);
  // The same directory as another that is not an ancestor: no loop, scanned as usual.
  fs.AliasIdentity("/R/a/only1/", "/R/b/");
  SessionFixture fix(fs);
  StartRun(fix.S, "/R/", "/S/");

  const Problems loop = {{"/R/b/loop/", "Too many levels of symbolic links"}};
  EXPECT_EQ(fix.S.Result.ReadProblems, loop);
  EXPECT_EQ(fix.Listener.Problems, loop);
  // Nothing below loop/ on either side; the rest of the trees is compared as usual.
  EXPECT_EQ(MissingRecords(fix.ErrorFile(ErrorKind::DirectoryMissing)),
            (Lines{"/R/C/ in /S/", "/R/A/ONLY1/ in /S/A/", "/S/A/ONLY2/ in /R/A/"}));
  EXPECT_EQ(MissingRecords(fix.ErrorFile(ErrorKind::FileMissing)),
            (Lines{"/R/A/FILE1 in /S/A/", "/S/A/FILE2 in /R/A/"}));
  EXPECT_EQ(Strings(fix.S.MatchedDirs), (Lines{"a/", "b/"}));
}

TEST(ReadProblems, LinkLoopOnDisk) {
  test::TempDir disk;
  const std::string r = disk / "R/", s = disk / "S/";
  test::MakeDir(r);
  test::MakeDir(r + "a");
  test::WriteFile(r + "a/f", "same");
  ASSERT_EQ(symlink("..", (r + "a/loop").c_str()), 0);
  // A link to a directory read already at another place is not read again; where the other
  // tree has a directory of its own, that is compared with nothing, and the link is a
  // problem.
  test::MakeDir(r + "b");
  test::WriteFile(r + "b/g", "in b");
  ASSERT_EQ(symlink("../b", (r + "a/tob").c_str()), 0);
  test::MakeDir(s);
  test::MakeDir(s + "a");
  test::MakeDir(s + "b");
  test::WriteFile(s + "b/g", "in b");
  test::MakeDir(s + "a/tob");
  test::WriteFile(s + "a/tob/g", "in b");
  test::MakeDir(s + "a/loop");
  test::MakeDir(s + "a/loop/deeper");
  test::WriteFile(s + "a/f", "same");
  test::WriteFile(s + "a/loop/g", "only in tree 2");
  std::string upper1 = r, upper2 = s;
  for (std::string* path : {&upper1, &upper2})
    std::transform(path->begin(), path->end(), path->begin(), ::toupper);
  for (int jobs : {1, 4}) {
    SCOPED_TRACE(jobs);
    std::unique_ptr<FileSystem> reader = MakeDiskFileSystem(jobs);
    SessionFixture fix(*reader);
    fix.S.Options.FollowLinks = true;
    StartRun(fix.S, r, s);

    EXPECT_EQ(fix.S.Result.ReadProblems,
              (Problems{{r + "a/loop/", "Too many levels of symbolic links"},
                        {r + "a/tob/", "Already read as " + r + "b/"}}));
    for (ErrorKind kind : kErrorKinds)
      EXPECT_EQ(fix.ErrorFile(kind), "") << kind;
    EXPECT_EQ(Strings(fix.S.MatchedDirs), (Lines{"a/", "b/"}));

    // Not followed, both links are files that tree 2 has as directories.
    fix.S.Options.FollowLinks = false;
    StartRun(fix.S, r, s);
    EXPECT_TRUE(fix.S.Result.ReadProblems.empty());
    EXPECT_EQ(
        MissingRecords(fix.ErrorFile(ErrorKind::DirectoryMissing)),
        (Lines{upper2 + "A/LOOP/ in " + upper1 + "A/", upper2 + "A/TOB/ in " + upper1 + "A/"}));
    EXPECT_EQ(MissingRecords(fix.ErrorFile(ErrorKind::FileMissing)),
              (Lines{upper1 + "A/LOOP in " + upper2 + "A/", upper1 + "A/TOB in " + upper2 + "A/"}));
    EXPECT_EQ(Strings(fix.S.MatchedDirs), (Lines{"a/", "b/"}));
  }
}

TEST(ReadProblems, UnreadableDirectoryOnDisk) {
  if (geteuid() == 0) return test::RerunAsUnprivilegedUser();
  test::TempDir disk;
  const std::string r = disk / "R/", s = disk / "S/";
  for (const std::string& root : {r, s}) {
    test::MakeDir(root);
    test::MakeDir(root + "a");
    test::MakeDir(root + "a/sub" + (root == r ? "1" : "2"));
    test::WriteFile(root + "a/file" + (root == r ? "1" : "2"), "x");
    test::MakeDir(root + "b");
  }
  for (int jobs : {1, 4}) {
    SCOPED_TRACE(jobs);
    ASSERT_EQ(chmod((r + "a").c_str(), 0), 0);
    std::unique_ptr<FileSystem> reader = MakeDiskFileSystem(jobs);
    SessionFixture fix(*reader);
    StartRun(fix.S, r, s);
    chmod((r + "a").c_str(), 0755);

    EXPECT_EQ(fix.S.Result.ReadProblems, (Problems{{r + "a/", "Permission denied"}}));
    EXPECT_EQ(fix.Listener.Problems, fix.S.Result.ReadProblems);
    for (ErrorKind kind : kErrorKinds)
      EXPECT_EQ(fix.ErrorFile(kind), "") << kind;
    EXPECT_EQ(Strings(fix.S.MatchedDirs), Lines{"b/"});
  }
}

// A directory that can be read but not searched lists its names and kinds, but no file's
// length: its files are problems met when its table is made, after every problem of both
// scans, and neither they nor their counterparts are reported.
TEST(ReadProblems, FilesWhoseLengthCannotBeReadOnDisk) {
  if (geteuid() == 0) return test::RerunAsUnprivilegedUser();
  test::TempDir disk;
  const std::string r = disk / "R/", s = disk / "S/";
  for (const std::string& root : {r, s}) {
    test::MakeDir(root);
    test::MakeDir(root + "a");
    test::MakeDir(root + "a/sub");
    test::WriteFile(root + "a/f1", "x");
    test::WriteFile(root + "a/f2", root == r ? "x" : "xyz");
    test::MakeDir(root + "z");
  }
  test::WriteFile(s + "a/only2", "x");
  std::string upper1 = r, upper2 = s;
  for (std::string* path : {&upper1, &upper2})
    std::transform(path->begin(), path->end(), path->begin(), ::toupper);
  for (int jobs : {1, 4}) {
    SCOPED_TRACE(jobs);
    ASSERT_EQ(chmod((r + "a").c_str(), 0444), 0);
    ASSERT_EQ(chmod((s + "z").c_str(), 0), 0);
    std::unique_ptr<FileSystem> reader = MakeDiskFileSystem(jobs);
    SessionFixture fix(*reader);
    StartRun(fix.S, r, s);
    chmod((r + "a").c_str(), 0755);
    chmod((s + "z").c_str(), 0755);

    ASSERT_EQ(fix.S.Result.ReadProblems.size(), 4u);
    EXPECT_EQ(fix.S.Result.ReadProblems[0], (ReadProblem{r + "a/sub/", "Permission denied"}));
    EXPECT_EQ(fix.S.Result.ReadProblems[1], (ReadProblem{s + "z/", "Permission denied"}));
    Problems files(fix.S.Result.ReadProblems.begin() + 2, fix.S.Result.ReadProblems.end());
    std::sort(files.begin(), files.end(),
              [](const ReadProblem& x, const ReadProblem& y) { return x.Path < y.Path; });
    EXPECT_EQ(files,
              (Problems{{r + "a/f1", "Permission denied"}, {r + "a/f2", "Permission denied"}}));
    EXPECT_EQ(fix.ErrorFile(ErrorKind::DirectoryMissing), "");
    EXPECT_EQ(fix.ErrorFile(ErrorKind::FileSize), "");
    EXPECT_EQ(MissingRecords(fix.ErrorFile(ErrorKind::FileMissing)),
              (Lines{upper2 + "A/ONLY2 in " + upper1 + "A/"}));
  }
}

// Followed, a link that leads nowhere (to nothing, through a file, round a loop of links) is
// a file of the link's own length, as it is in a copy; a link whose target is there behind a
// directory that may not be searched is not read, whether it leads to a file or a directory,
// and the other tree's file or directory of that name is in no record.
TEST(ReadProblems, FollowedLinksWhoseTargetCannotBeExaminedOnDisk) {
  if (geteuid() == 0) return test::RerunAsUnprivilegedUser();
  test::TempDir disk;
  const std::string r = disk / "R/", s = disk / "S/", secret = disk / "secret/";
  test::MakeDir(secret);
  test::MakeDir(secret + "d");
  test::WriteFile(secret + "target", "a target of 23 bytes...");
  test::MakeDir(r);
  test::WriteFile(r + "file", "12345");
  for (const auto& [target, link] :
       std::vector<std::pair<std::string, std::string>>{{secret + "target", "data"},
                                                        {secret + "d", "dlink"},
                                                        {"nowhere", "gone"},
                                                        {"file/x", "through"},
                                                        {"loop", "loop"}}) {
    ASSERT_EQ(symlink(target.c_str(), (r + link).c_str()), 0) << link;
  }
  ASSERT_EQ(std::system(("cp -a '" + r + "' '" + s + "'").c_str()), 0);
  ASSERT_EQ(unlink((s + "data").c_str()), 0);
  test::WriteFile(s + "data", "eleven byte");
  ASSERT_EQ(unlink((s + "dlink").c_str()), 0);
  test::MakeDir(s + "dlink");
  test::WriteFile(s + "dlink/inside", "x");
  ASSERT_EQ(chmod(secret.c_str(), 0), 0);

  for (int jobs : {1, 4}) {
    SCOPED_TRACE(jobs);
    std::unique_ptr<FileSystem> reader = MakeDiskFileSystem(jobs);
    SessionFixture fix(*reader);
    fix.S.Options.FollowLinks = true;
    StartRun(fix.S, r, s);

    // Met in the order the root lists them.
    Problems problems = fix.S.Result.ReadProblems;
    std::sort(problems.begin(), problems.end(),
              [](const ReadProblem& x, const ReadProblem& y) { return x.Path < y.Path; });
    EXPECT_EQ(problems,
              (Problems{{r + "data", "Permission denied"}, {r + "dlink", "Permission denied"}}));
    for (ErrorKind kind : kErrorKinds)
      EXPECT_EQ(fix.ErrorFile(kind), "") << kind;
    EXPECT_EQ(fix.Outcome().End, RunEnd::Completed);
    TreeState tree;
    ASSERT_TRUE(BuildFileTable(fix.S, tree, r));
    EXPECT_EQ(
        test::NamesAndLengths(tree.FileTable),
        (std::vector<test::NameAndLength>{
            {"data", 0}, {"dlink", 0}, {"file", 5}, {"gone", 7}, {"loop", 4}, {"through", 6}}));
  }
  chmod(secret.c_str(), 0755);
}

TEST(ReadProblems, UnreadableRootEndsTheRunWithNothingCompared) {
  for (const std::string root : {"/R/", "/S/"}) {
    FakeFileSystem fs;
    AddTrees(fs);
    fs.FailListing(root, EACCES);
    SessionFixture fix(fs);
    StartRun(fix.S, "/R/", "/S/");

    EXPECT_EQ(fix.S.Result.ReadProblems, (Problems{{root, "Permission denied"}})) << root;
    EXPECT_EQ(fix.Listener.Problems, fix.S.Result.ReadProblems) << root;
    for (ErrorKind kind : kErrorKinds)
      EXPECT_EQ(fix.ErrorFile(kind), "") << root << kind;
    EXPECT_EQ(fix.S.MatchedDirCount, 0) << root;
    RunOutcome failed;
    failed.End = RunEnd::Failed;
    failed.ProblemCount = 1;
    failed.FailedPath = root;
    failed.FailureReason = "Permission denied";
    EXPECT_EQ(fix.Outcome(), failed) << root;
    EXPECT_EQ(fix.S.Progress, 500.0f) << root;
    EXPECT_FALSE(fix.S.RunActive) << root;
    // The run ends at once: nothing after the failing root is listed.
    EXPECT_EQ(fs.Listed().back(), root);
  }
}

// Tree 1 has entries whose type cannot be read: q at the root (a directory in tree 2), and
// in a/ the directory d and the file f. Each is kept out of every record, on both sides.
void AddUnknownEntries(FakeFileSystem& fs) {
  fs.AddFile("/R/q", 1);
  fs.FailQuery("/R/q", EIO);
  fs.AddDir("/R/a/d/");
  fs.FailQuery("/R/a/d", EIO);
  fs.AddFile("/R/a/f", 1);
  fs.FailQuery("/R/a/f", EIO);
  fs.AddFile("/R/a/g", 1);
  fs.AddDir("/S/q/x/");
  fs.AddDir("/S/a/d/y/");
  fs.AddFile("/S/a/f", 5);
  fs.AddFile("/S/a/g", 1);
}

const Problems kUnknownProblems = {{"/R/q", "Input/output error"},
                                   {"/R/a/d", "Input/output error"},
                                   {"/R/a/f", "Input/output error"}};

TEST(ReadProblems, EntriesOfUnknownTypeGiveNoRecordsAndEachPathOnce) {
  FakeFileSystem fs;
  AddUnknownEntries(fs);
  SessionFixture fix(fs);
  StartRun(fix.S, "/R/", "/S/");

  // d and f are met by the scan and again when a/'s files are listed: recorded once, in the
  // order first met.
  EXPECT_EQ(fix.S.Result.ReadProblems, kUnknownProblems);
  EXPECT_EQ(fix.Listener.Problems, kUnknownProblems);
  for (ErrorKind kind : kErrorKinds)
    EXPECT_EQ(fix.ErrorFile(kind), "") << kind;
  EXPECT_EQ(Strings(fix.S.MatchedDirs), Lines{"a/"});
  EXPECT_EQ(Count(fs.Listed(), "/R/a/d/"), 0);
  // Entries that could not be read do not make the run incomplete.
  EXPECT_EQ(fix.Outcome().End, RunEnd::Completed);
  EXPECT_EQ(fix.Outcome().ProblemCount, kUnknownProblems.size());
}

TEST(ReadProblems, EveryRunStartsWithoutTheProblemsOfTheLast) {
  FakeFileSystem fs;
  AddUnknownEntries(fs);
  fs.AddFile("/T/same", 1);
  fs.AddFile("/U/same", 1);
  SessionFixture fix(fs);
  StartRun(fix.S, "/R/", "/S/");
  ASSERT_EQ(fix.S.Result.ReadProblems, kUnknownProblems);

  StartRun(fix.S, "/T/", "/U/");
  EXPECT_TRUE(fix.S.Result.ReadProblems.empty());

  // Met again, so told again.
  StartRun(fix.S, "/R/", "/S/");
  EXPECT_EQ(fix.S.Result.ReadProblems, kUnknownProblems);
  EXPECT_EQ(fix.Listener.Problems.size(), 2 * kUnknownProblems.size());
}

TEST(ReadProblems, ErrorFileThatCannotBeCreatedEndsTheRunBeforeAnyListing) {
  FakeFileSystem fs;
  AddTrees(fs);
  SessionFixture fix(fs);
  test::MakeDir(fix.S.WorkDir + "/2");
  StartRun(fix.S, "/R/", "/S/");

  EXPECT_EQ(fix.S.Result.ReadProblems, (Problems{{fix.S.WorkDir + "/2", "Is a directory"}}));
  EXPECT_EQ(fix.Listener.Problems, fix.S.Result.ReadProblems);
  EXPECT_TRUE(fs.Listed().empty());
  EXPECT_EQ(fix.Outcome().End, RunEnd::Failed);
  EXPECT_EQ(fix.Outcome().FailedPath, fix.S.WorkDir + "/2");
  EXPECT_EQ(fix.Outcome().FailureReason, "Is a directory");
  EXPECT_FALSE(fix.Outcome().AnyError());
  EXPECT_EQ(fix.S.Progress, 500.0f);
  EXPECT_FALSE(fix.S.RunActive);
}

}  // namespace
}  // namespace vantrel
