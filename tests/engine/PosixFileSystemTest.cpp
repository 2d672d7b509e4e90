#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ComparisonRun.h"
#include "FileListing.h"
#include "FileSystem.h"
#include "RunSupport.h"
#include "Session.h"
#include "TestSupport.h"

namespace vantrel {
namespace {

using test::MakeDir;
using test::MakeSparseFile;
using test::SessionFixture;
using test::TempDir;
using test::WriteFile;

using test::NameAndLength;
using test::NamesAndLengths;

class PosixFileSystemTest : public ::testing::Test {
 protected:
  PosixFileSystem fs;
  SessionFixture fix{fs};
  Session& S = fix.S;
  TempDir temp;
  std::string dir = temp.Path() + "/";
  TreeState tree;
  EntryTable& table = tree.FileTable;
  int32_t& count = tree.FileCount;

  PosixFileSystemTest() { count = -1; }
};

TEST_F(PosixFileSystemTest, EveryKindOfEntry) {
  WriteFile(dir + ".hidden", "12345");
  WriteFile(dir + "empty", "");
  WriteFile(dir + "target.txt", "0123456789abcdef");
  MakeDir(dir + "sub");
  MakeDir(dir + ".hiddendir");
  // Opening a FIFO for reading would block until a writer came, so a listing that opened
  // it would hang here; the alarm turns such a hang into a failure.
  ASSERT_EQ(mkfifo((dir + "pipe").c_str(), 0644), 0);
  ASSERT_EQ(symlink("target.txt", (dir + "link").c_str()), 0);
  ASSERT_EQ(symlink("no/such/target", (dir + "dangling").c_str()), 0);
  ASSERT_EQ(symlink("sub", (dir + "dirlink").c_str()), 0);
  ASSERT_EQ(symlink("loop", (dir + "loop").c_str()), 0);  // leads nowhere either

  // Followed, a link is what it leads to; otherwise every link is a file of its own length.
  // A link that leads nowhere is a file of its own length either way.
  const std::vector<NameAndLength> followed = {{".hidden", 5},    {"dangling", 14}, {"empty", 0},
                                               {"link", 16},      {"loop", 4},      {"pipe", 0},
                                               {"target.txt", 16}};
  const std::vector<NameAndLength> notFollowed = {{".hidden", 5}, {"dangling", 14},  {"dirlink", 3},
                                                  {"empty", 0},   {"link", 10},      {"loop", 4},
                                                  {"pipe", 0},    {"target.txt", 16}};
  for (bool follow : {true, false}) {
    SCOPED_TRACE(follow);
    S.Options.FollowLinks = follow;
    fix.Listener.Yields = 0;
    alarm(30);
    EXPECT_TRUE(BuildFileTable(S, tree, dir));
    alarm(0);
    const auto& expected = follow ? followed : notFollowed;
    EXPECT_EQ(NamesAndLengths(table), expected);
    EXPECT_EQ(count, static_cast<int32_t>(expected.size()));
    EXPECT_TRUE(S.Result.ReadProblems.empty());
    // ".", "..", the seven files, sub, .hiddendir and dirlink.
    EXPECT_EQ(fix.Listener.Yields, 12);
  }
}

TEST_F(PosixFileSystemTest, ListingReportsKindsAndDotEntries) {
  WriteFile(dir + "file", "abc");
  MakeDir(dir + "sub");
  ASSERT_EQ(symlink("sub", (dir + "dirlink").c_str()), 0);
  ASSERT_EQ(symlink("file", (dir + "filelink").c_str()), 0);

  for (bool lengths : {true, false}) {
    for (bool follow : {true, false}) {
      SCOPED_TRACE(testing::Message() << "lengths " << lengths << ", follow " << follow);
      Listing listing = fs.List(dir, {.Lengths = lengths, .FollowLinks = follow});
      ASSERT_EQ(listing.Error, 0);
      std::vector<std::pair<std::string, EntryKind>> kinds;
      for (const auto& entry : listing.Entries) {
        kinds.emplace_back(entry.Name, entry.Kind);
        if (lengths && entry.Name == "file") {
          EXPECT_EQ(entry.Length, 3);
        } else if (lengths && entry.Name == "filelink") {
          EXPECT_EQ(entry.Length, follow ? 3 : 4);
        }
      }
      std::sort(kinds.begin(), kinds.end());
      EntryKind dirlink = follow ? EntryKind::Directory : EntryKind::File;
      EXPECT_EQ(kinds,
                (std::vector<std::pair<std::string, EntryKind>>{{".", EntryKind::Directory},
                                                                {"..", EntryKind::Directory},
                                                                {"dirlink", dirlink},
                                                                {"file", EntryKind::File},
                                                                {"filelink", EntryKind::File},
                                                                {"sub", EntryKind::Directory}}));
    }
  }
}

TEST_F(PosixFileSystemTest, IdentityFollowsLinksToDirectories) {
  MakeDir(dir + "sub");
  MakeDir(dir + "other");
  ASSERT_EQ(symlink("sub", (dir + "dirlink").c_str()), 0);

  const ListRequest identity{.Identity = true};
  DirIdentity sub = fs.List(dir + "sub/", identity).Identity;
  struct stat st;
  ASSERT_EQ(stat((dir + "sub").c_str(), &st), 0);

  EXPECT_EQ(sub, (DirIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}));
  EXPECT_EQ(fs.List(dir + "sub/", {.Lengths = true, .Identity = true}).Identity, sub);
  // The directory listed is reached through a link on its way whether links are followed or
  // not: only the entries found in it are treated differently.
  EXPECT_EQ(fs.List(dir + "dirlink/", identity).Identity, sub);
  EXPECT_EQ(fs.List(dir + "dirlink/", {.Identity = true, .FollowLinks = true}).Identity, sub);
  EXPECT_NE(fs.List(dir + "other/", identity).Identity, sub);
}

TEST_F(PosixFileSystemTest, NamesAreKeptByteForByte) {
  const std::vector<NameAndLength> files = {{"bad\xff\xfename", 1},   {"line\nfeed", 2},
                                            {"carriage\rreturn", 3},  {"trailing space ", 4},
                                            {"\xc3\xa9t\xc3\xa9", 5}, {"*?[quoted]\"", 6}};
  for (const auto& [name, length] : files)
    WriteFile(dir + name, std::string(length, 'x'));

  ASSERT_TRUE(BuildFileTable(S, tree, dir));

  std::vector<NameAndLength> contents = NamesAndLengths(table);
  std::vector<NameAndLength> expected = files;
  std::sort(contents.begin(), contents.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(contents, expected);
}

TEST_F(PosixFileSystemTest, DirectoryTooBigForOneReadOfTheSystem) {
  // About 300 KB of directory entries: the system hands them over in several reads.
  std::vector<NameAndLength> files;
  for (int n = 0; n < 3000; ++n) {
    char name[96];
    std::snprintf(name, sizeof name, "%04d-%s", n, std::string(70, 'n').c_str());
    files.emplace_back(name, n % 17);
    WriteFile(dir + name, std::string(n % 17, 'x'));
  }

  ASSERT_TRUE(BuildFileTable(S, tree, dir));

  EXPECT_EQ(count, 3000);
  EXPECT_EQ(NamesAndLengths(table), files);  // already in name order
  // One yield per listed name, "." and ".." included, and a few dozen of the sort's own.
  EXPECT_GE(fix.Listener.Yields, 3002);
  EXPECT_LT(fix.Listener.Yields, 3002 + 100);
}

TEST_F(PosixFileSystemTest, DirectoryOfMoreNamesThanAreReadInOnePassListsWhole) {
  // Past 65,536 names a directory is counted and then read again from its start: every name
  // is still listed once, with its own length, and the listing is the same in both forms.
  constexpr int kFiles = 70000;
  std::vector<NameAndLength> files;
  for (int n = 0; n < kFiles; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "f%06d", n);
    const int64_t length = n % 7001 == 0 ? n + 1 : 0;
    files.emplace_back(name, length);
    MakeSparseFile(dir + name, length);
  }
  MakeDir(dir + "sub");

  ASSERT_TRUE(BuildFileTable(S, tree, dir));
  EXPECT_EQ(count, kFiles);
  EXPECT_EQ(NamesAndLengths(table), files);

  Listing kept = fs.List(dir, {.Lengths = true, .KeepFiles = true});
  ASSERT_EQ(kept.Error, 0);
  ASSERT_TRUE(kept.FilesKept);
  EXPECT_EQ(kept.Files.Count(), kFiles);
  EXPECT_EQ(kept.Listed, static_cast<uint32_t>(kFiles + 3));
  std::vector<std::string> others;
  for (const ListedEntry& entry : kept.Entries)
    others.push_back(entry.Name);
  std::sort(others.begin(), others.end());
  EXPECT_EQ(others, (std::vector<std::string>{".", "..", "sub"}));
}

TEST_F(PosixFileSystemTest, LargeDirectorySharedAmongHelpersListsAsOneThreadDoes) {
  // Enough files for every helper to take a share, with every kind of entry spread among
  // them, so that each share meets links, directories and files of its own.
  for (int n = 0; n < 5000; ++n) {
    const std::string name = dir + "f" + std::to_string(n);
    switch (n % 50) {
      case 7:
        MakeDir(name);
        break;
      case 19:
        ASSERT_EQ(symlink(("f" + std::to_string(n - 1)).c_str(), name.c_str()), 0);
        break;
      case 23:
        ASSERT_EQ(symlink("no/such/target", name.c_str()), 0);
        break;
      case 31:
        ASSERT_EQ(symlink(("f" + std::to_string(n - 24)).c_str(), name.c_str()), 0);
        break;
      default:
        MakeSparseFile(name, int64_t{n} * 1000003);
    }
  }
  PosixFileSystem helped(7);
  for (bool follow : {false, true}) {
    SCOPED_TRACE(follow ? "following links" : "not following links");
    for (const ListRequest& request : {ListRequest{.Lengths = true, .FollowLinks = follow},
                                       ListRequest{.Lengths = false, .FollowLinks = follow}}) {
      Listing alone = fs.List(dir, request);
      Listing shared = helped.List(dir, request);
      ASSERT_EQ(alone.Error, 0);
      ASSERT_EQ(shared.Error, 0);
      ASSERT_EQ(shared.Entries.size(), 5002u);
      ASSERT_EQ(shared.Entries.size(), alone.Entries.size());
      int directories = 0;
      for (size_t k = 0; k < alone.Entries.size(); ++k) {
        const ListedEntry& a = alone.Entries[k];
        const ListedEntry& b = shared.Entries[k];
        ASSERT_EQ(b.Name, a.Name);
        EXPECT_EQ(b.Kind, a.Kind) << a.Name;
        EXPECT_EQ(b.Length, a.Length) << a.Name;
        EXPECT_EQ(b.Error, a.Error) << a.Name;
        if (b.Kind == EntryKind::Directory) ++directories;
      }
      // ".", "..", the 100 directories and, when followed, the 100 links to them.
      EXPECT_EQ(directories, follow ? 202 : 102);
    }
  }
  // A file's length came from the file itself, not from another share's entry.
  Listing shared = helped.List(dir, {.Lengths = true});
  for (const ListedEntry& entry : shared.Entries) {
    if (entry.Name.size() > 1 && entry.Name[0] == 'f' && entry.Kind == EntryKind::File &&
        std::stoi(entry.Name.substr(1)) % 50 < 19) {
      EXPECT_EQ(entry.Length, int64_t{std::stoi(entry.Name.substr(1))} * 1000003) << entry.Name;
    }
  }
}

TEST_F(PosixFileSystemTest, LengthsBeyondFourGibibytesAreExact) {
  constexpr int64_t kLength = (int64_t{1} << 32) + 5;
  MakeSparseFile(dir + "big", kLength);
  MakeSparseFile(dir + "two", int64_t{1} << 31);

  ASSERT_TRUE(BuildFileTable(S, tree, dir));

  EXPECT_EQ(NamesAndLengths(table),
            (std::vector<NameAndLength>{{"big", kLength}, {"two", int64_t{1} << 31}}));
}

// Removes the entry name of dirFd and everything below it, by descriptors only: no full
// path of the deep trees built below would be accepted by the system.
void RemoveTree(int dirFd, const std::string& name) {
  int fd = openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) {
    unlinkat(dirFd, name.c_str(), 0);
    return;
  }
  if (DIR* dir = fdopendir(fd)) {
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
      std::string child = entry->d_name;
      if (child != "." && child != "..") names.push_back(child);
    }
    for (const auto& child : names)
      RemoveTree(fd, child);
    closedir(dir);
  } else {
    close(fd);
  }
  unlinkat(dirFd, name.c_str(), AT_REMOVEDIR);
}

// Goes one directory deeper: makes name below *fd, moves *fd into it and extends path.
void Descend(int* fd, std::string& path, const std::string& name) {
  ASSERT_EQ(mkdirat(*fd, name.c_str(), 0755), 0) << path.size();
  int next = openat(*fd, name.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(next, 0);
  close(*fd);
  *fd = next;
  path += name + "/";
}

void PutFile(int dirFd, const std::string& name, size_t length) {
  int file = openat(dirFd, name.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(file, 0);
  ASSERT_EQ(write(file, std::string(length, 'x').data(), length), static_cast<ssize_t>(length));
  close(file);
}

TEST_F(PosixFileSystemTest, DirectoriesAroundAndFarBeyondPathMax) {
  const std::string top = "deep";
  int fd = open(temp.Path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  std::string base = dir;
  ASSERT_NO_FATAL_FAILURE(Descend(&fd, base, top));
  while (base.size() < 3850) {
    ASSERT_NO_FATAL_FAILURE(Descend(&fd, base, std::string(200, 'd')));
  }
  int baseFd = dup(fd);

  // Siblings whose full paths, "/" included, run from three characters below PATH_MAX to
  // two above it: the longest path the system takes in one piece is PATH_MAX - 1.
  std::vector<std::pair<std::string, int64_t>> around;
  for (size_t length = PATH_MAX - 3; length <= PATH_MAX + 2; ++length) {
    std::string name(length - base.size() - 1, 's');
    ASSERT_EQ(mkdirat(baseFd, name.c_str(), 0755), 0);
    int sibling = openat(baseFd, name.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(sibling, 0);
    ASSERT_NO_FATAL_FAILURE(PutFile(sibling, "f", length - PATH_MAX + 5));
    close(sibling);
    around.emplace_back(base + name + "/", length - PATH_MAX + 5);
  }
  // And one more than twice as long, which takes three pieces.
  std::string deep = base;
  while (deep.size() < 2 * PATH_MAX + 300) {
    ASSERT_NO_FATAL_FAILURE(Descend(&fd, deep, std::string(250, 'e')));
  }
  ASSERT_NO_FATAL_FAILURE(PutFile(fd, "deep.txt", 7));
  close(fd);
  close(baseFd);

  for (const auto& [path, length] : around) {
    ASSERT_EQ(path.size(), static_cast<size_t>(length - 5 + PATH_MAX));
    EXPECT_TRUE(BuildFileTable(S, tree, path)) << path.size();
    EXPECT_EQ(NamesAndLengths(table), (std::vector<NameAndLength>{{"f", length}})) << path.size();
  }
  EXPECT_TRUE(BuildFileTable(S, tree, deep)) << deep.size();
  EXPECT_EQ(NamesAndLengths(table), (std::vector<NameAndLength>{{"deep.txt", 7}}));
  EXPECT_TRUE(S.Result.ReadProblems.empty());

  int tempFd = open(temp.Path().c_str(), O_RDONLY | O_DIRECTORY);
  RemoveTree(tempFd, top);
  close(tempFd);
}

// Passes every call on to the disk by path alone, as a file system that keeps no directory
// open by its place in the tree does.
class ByPathAlone : public FileSystem {
 public:
  Listing List(const std::string& dirPath, const ListRequest& request) override {
    return disk_.List(dirPath, request);
  }
  void NewRun(const std::vector<std::string>& roots) override { disk_.NewRun(roots); }
  Listing Identify(const std::string& dirPath) override { return disk_.Identify(dirPath); }

 private:
  PosixFileSystem disk_;
};

// Two trees far deeper than PATH_MAX, forking below it into branches with directories side
// by side, each directory reached from its parent kept open by its place in its tree: a run
// finds what it finds opening every path from the top, on one thread and reading ahead, and
// a tree compared with itself (both roots one path) is equal to itself.
TEST(DeepTrees, DirectoriesReachedFromTheirParentsAsFromTheTop) {
  TempDir temp;
  int tempFd = open(temp.Path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(tempFd, 0);
  for (const char* side : {"R", "S"}) {
    int fd = dup(tempFd);
    std::string path = temp / side;
    ASSERT_NO_FATAL_FAILURE(Descend(&fd, path, side));
    for (int level = 0; level < 24; ++level)
      ASSERT_NO_FATAL_FAILURE(Descend(&fd, path, std::string(220, 'a' + level % 26)));
    for (const char* branch : {"b1", "b2", "b3"}) {
      int branchFd = dup(fd);
      std::string branchPath = path;
      ASSERT_NO_FATAL_FAILURE(Descend(&branchFd, branchPath, branch));
      for (int level = 0; level < 6; ++level) {
        ASSERT_NO_FATAL_FAILURE(Descend(&branchFd, branchPath, std::string(240, 'q') + branch));
        ASSERT_NO_FATAL_FAILURE(PutFile(branchFd, "f", side[0] == 'S' && level == 5 ? 3 : 2));
      }
      if (side[0] == 'S' && branch[1] == '2') {
        ASSERT_EQ(mkdirat(branchFd, "extra", 0755), 0);
        ASSERT_NO_FATAL_FAILURE(PutFile(branchFd, "new", 1));
      }
      close(branchFd);
    }
    close(fd);
  }
  const std::string r = temp / "R/", s = temp / "S/";
  for (int jobs : {1, 4}) {
    SCOPED_TRACE(testing::Message() << "jobs " << jobs);
    std::unique_ptr<FileSystem> disk = MakeDiskFileSystem(jobs);
    ByPathAlone byPath;
    SessionFixture placed(*disk), plain(byPath);
    for (SessionFixture* fix : {&placed, &plain})
      test::StartRun(fix->S, r, s);
    EXPECT_EQ(placed.Outcome(), plain.Outcome());
    EXPECT_EQ(placed.Outcome().DirMissingCount, 1);
    EXPECT_EQ(placed.Outcome().FileMissingCount, 1);
    EXPECT_EQ(placed.Outcome().SizeErrorCount, 3);
    EXPECT_EQ(placed.Outcome().ProblemCount, 0u);
    for (ErrorKind kind : kErrorKinds)
      EXPECT_EQ(placed.ErrorFile(kind), plain.ErrorFile(kind)) << kind;
    test::StartRun(placed.S, r, r);
    EXPECT_FALSE(placed.Outcome().AnyError());
    EXPECT_EQ(placed.Outcome().ProblemCount, 0u);
  }
  RemoveTree(tempFd, "R");
  RemoveTree(tempFd, "S");
  close(tempFd);
}

// Between two runs the user may move a tree away and put another in its place; a listing in
// the new run must read what is at the path now, never a directory that used to be there.
TEST_F(PosixFileSystemTest, ListingFollowsTheTreeAsItIsNow) {
  MakeDir(dir + "tree");
  MakeDir(dir + "tree/sub");
  WriteFile(dir + "tree/sub/old.txt", "1");
  ASSERT_TRUE(BuildFileTable(S, tree, dir + "tree/sub/"));
  ASSERT_EQ(NamesAndLengths(table), (std::vector<NameAndLength>{{"old.txt", 1}}));

  ASSERT_EQ(rename((dir + "tree").c_str(), (dir + "moved").c_str()), 0);
  MakeDir(dir + "tree");
  MakeDir(dir + "tree/sub");
  WriteFile(dir + "tree/sub/new.txt", "22");
  S.FS.NewRun({dir + "tree/"});
  EXPECT_TRUE(BuildFileTable(S, tree, dir + "tree/sub/"));
  EXPECT_EQ(NamesAndLengths(table), (std::vector<NameAndLength>{{"new.txt", 2}}));

  // And gone altogether: the path no longer exists.
  ASSERT_EQ(rename((dir + "tree").c_str(), (dir + "moved2").c_str()), 0);
  S.FS.NewRun({dir + "tree/"});
  EXPECT_FALSE(BuildFileTable(S, tree, dir + "tree/sub/"));
  ASSERT_FALSE(S.Result.ReadProblems.empty());
  EXPECT_EQ(S.Result.ReadProblems.back(),
            (ReadProblem{dir + "tree/sub/", "No such file or directory"}));
}

// A root moved away and replaced by a link to the other tree during the run (as a snapshot
// is rotated), at any step of it: the run reads the directory that was at the root's path
// when it began, never the other tree in its place, and does not count as complete.
TEST(HeldRoots, ARootReplacedDuringTheRunIsNotReadInItsPlace) {
  TempDir temp;
  const std::string a = temp / "a/", b = temp / "b/", moved = temp / "b.real";
  for (const std::string& root : {a, b}) {
    for (const char* sub : {"", "d", "d/e", "f"})
      MakeDir(root + sub);
    WriteFile(root + "x", root == a ? "1" : "22");
    WriteFile(root + "d/y", "1");
    WriteFile(root + "d/e/z", root == a ? "1" : "333");
    WriteFile(root + "f/w", "1");
  }
  MakeDir(b + "d/only");
  auto records = [](const SessionFixture& fix) {
    std::string all;
    for (ErrorKind kind : kErrorKinds)
      all += fix.ErrorFile(kind);
    return all;
  };

  for (int jobs : {1, 4}) {
    SCOPED_TRACE(jobs);
    std::unique_ptr<FileSystem> disk = MakeDiskFileSystem(jobs);
    SessionFixture clean(*disk);
    test::StartRun(clean.S, a, b);
    const std::string expected = records(clean);
    ASSERT_EQ(clean.S.Result.DirMissingCount + clean.S.Result.SizeErrorCount, 3);
    const int64_t steps = clean.Listener.Yields;

    for (int64_t k = 1; k <= steps; ++k) {
      SCOPED_TRACE(k);
      SessionFixture fix(*disk);
      fix.Listener.OnYield = [&](int64_t yield) {
        if (yield != k) return;
        ASSERT_EQ(rename(b.substr(0, b.size() - 1).c_str(), moved.c_str()), 0);
        ASSERT_EQ(symlink(a.c_str(), b.substr(0, b.size() - 1).c_str()), 0);
      };
      test::StartRun(fix.S, a, b);
      // Every record of the trees, and the run told as one that did not complete.
      EXPECT_EQ(records(fix), expected);
      EXPECT_EQ(
          fix.S.Result.ReadProblems,
          (std::vector<ReadProblem>{{b, "Replaced by another directory during the comparison"}}));
      EXPECT_EQ(fix.Outcome().End, RunEnd::Failed);
      ASSERT_EQ(unlink(b.substr(0, b.size() - 1).c_str()), 0);
      ASSERT_EQ(rename(moved.c_str(), b.substr(0, b.size() - 1).c_str()), 0);
    }
  }
}

TEST_F(PosixFileSystemTest, DirectoryThatCannotBeListed) {
  WriteFile(dir + "plain", "x");
  struct Case {
    std::string path;
    std::string reason;
  };
  for (const Case& c : {Case{dir + "absent/", "No such file or directory"},
                        Case{dir + "plain/", "Not a directory"}}) {
    EXPECT_FALSE(BuildFileTable(S, tree, c.path)) << c.path;
    EXPECT_EQ(count, 0);
    ASSERT_FALSE(S.Result.ReadProblems.empty());
    EXPECT_EQ(S.Result.ReadProblems.back(), (ReadProblem{c.path, c.reason}));
    EXPECT_EQ(fs.List(c.path, {.Lengths = true}).Entries.size(), 0u);
  }
}

// Links of every kind below the roots. Not followed, each is a file of the link's own length,
// so a tree equals itself and a copy made with cp -a, and a link to /sys or back up the tree
// leads the scan nowhere; followed, a link back up the tree is a read problem.
TEST(SymbolicLinks, AreFilesOfTheirOwnLengthUnlessFollowed) {
  TempDir temp;
  const std::string r = temp / "R/", copy = temp / "C/";
  MakeDir(r);
  WriteFile(r + "file", "12345");
  MakeDir(r + "dir");
  WriteFile(r + "dir/inner", "abc");
  for (const auto& [target, link] :
       std::vector<std::pair<std::string, std::string>>{{"file", "tofile"},
                                                        {"dir", "todir"},
                                                        {"..", "dir/up"},
                                                        {"nowhere", "dangling"},
                                                        {"/sys", "tosys"}}) {
    ASSERT_EQ(symlink(target.c_str(), (r + link).c_str()), 0) << link;
  }
  ASSERT_EQ(std::system(("cp -a '" + r + "' '" + copy + "'").c_str()), 0);

  struct Outcome {
    std::vector<ReadProblem> problems;
    std::vector<std::string> matched;
    std::vector<NameAndLength> rootFiles;
    int32_t records = 0;
  };
  auto run = [](int jobs, bool follow, const std::string& a, const std::string& b) {
    std::unique_ptr<FileSystem> disk = MakeDiskFileSystem(jobs);
    SessionFixture fix(*disk);
    fix.S.Options.FollowLinks = follow;
    test::StartRun(fix.S, a, b);
    Outcome outcome{
        fix.S.Result.ReadProblems,
        test::Strings(fix.S.MatchedDirs),
        {},
        fix.S.Result.DirMissingCount + fix.S.Result.FileMissingCount + fix.S.Result.SizeErrorCount};
    TreeState tree;
    EXPECT_TRUE(BuildFileTable(fix.S, tree, a));
    outcome.rootFiles = NamesAndLengths(tree.FileTable);
    return outcome;
  };

  for (int jobs : {1, 4}) {
    SCOPED_TRACE(jobs);
    for (const std::string& other : {r, copy}) {
      SCOPED_TRACE(other);
      Outcome plain = run(jobs, false, r, other);
      EXPECT_TRUE(plain.problems.empty());
      EXPECT_EQ(plain.records, 0);
      EXPECT_EQ(plain.matched, (std::vector<std::string>{"dir/"}));
      EXPECT_EQ(plain.rootFiles,
                (std::vector<NameAndLength>{
                    {"dangling", 7}, {"file", 5}, {"todir", 3}, {"tofile", 4}, {"tosys", 4}}));
    }
  }

  // The link's own length is what is compared: the same target written longer differs.
  ASSERT_EQ(unlink((copy + "tofile").c_str()), 0);
  ASSERT_EQ(symlink("./file", (copy + "tofile").c_str()), 0);
  EXPECT_EQ(run(1, false, r, copy).records, 1);
  ASSERT_EQ(unlink((copy + "tofile").c_str()), 0);
  ASSERT_EQ(symlink("file", (copy + "tofile").c_str()), 0);

  // Followed, /sys would be read whole; the other links are what they lead to.
  ASSERT_EQ(unlink((r + "tosys").c_str()), 0);
  ASSERT_EQ(unlink((copy + "tosys").c_str()), 0);

  // A root given as a link to a directory is that directory, links followed or not.
  ASSERT_EQ(symlink(r.c_str(), (temp / "L").c_str()), 0);
  for (bool follow : {false, true}) {
    Outcome throughLink = run(1, follow, temp / "L/", copy);
    EXPECT_EQ(throughLink.records, 0);
    ASSERT_FALSE(throughLink.matched.empty());
    EXPECT_EQ(throughLink.matched.front(), "dir/");
  }

  const std::string loop = "Too many levels of symbolic links";
  for (int jobs : {1, 4}) {
    SCOPED_TRACE(jobs);
    Outcome followed = run(jobs, true, r, copy);
    // todir leads to dir, read already in both trees: it is not read again, and since it
    // leads to the same place in both, there is nothing more to compare and nothing to tell.
    EXPECT_EQ(followed.problems,
              (std::vector<ReadProblem>{{r + "dir/up/", loop}, {copy + "dir/up/", loop}}));
    EXPECT_EQ(followed.records, 0);
    EXPECT_EQ(followed.matched, (std::vector<std::string>{"dir/"}));
    EXPECT_EQ(followed.rootFiles,
              (std::vector<NameAndLength>{{"dangling", 7}, {"file", 5}, {"tofile", 5}}));
  }
}

}  // namespace
}  // namespace vantrel
