#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "FileListing.h"
#include "FileSystem.h"
#include "Session.h"
#include "TestSupport.h"

namespace vantrel {
namespace {

using test::MakeDir;
using test::MakeSparseFile;
using test::SessionFixture;
using test::TempDir;
using test::WriteFile;

using NameAndLength = std::pair<std::string, int64_t>;

std::vector<NameAndLength> Contents(const EntryTable& table) {
  std::vector<NameAndLength> contents;
  for (const auto& entry : table)
    contents.emplace_back(entry.Name, entry.Data);
  return contents;
}

class PosixFileSystemTest : public ::testing::Test {
 protected:
  PosixFileSystem fs;
  SessionFixture fix{fs};
  Session& S = fix.S;
  TempDir temp;
  std::string dir = temp.Path() + "/";
  EntryTable table;
  int32_t count = -1;
};

TEST_F(PosixFileSystemTest, EveryKindOfEntry) {
  WriteFile(dir + ".hidden", "12345");
  WriteFile(dir + "empty", "");
  WriteFile(dir + "target.txt", "0123456789");
  MakeDir(dir + "sub");
  MakeDir(dir + ".hiddendir");
  // Opening a FIFO for reading would block until a writer came, so a listing that opened
  // it would hang here; the alarm turns such a hang into a failure.
  ASSERT_EQ(mkfifo((dir + "pipe").c_str(), 0644), 0);
  ASSERT_EQ(symlink("target.txt", (dir + "link").c_str()), 0);
  ASSERT_EQ(symlink("no/such/target", (dir + "dangling").c_str()), 0);
  ASSERT_EQ(symlink("sub", (dir + "dirlink").c_str()), 0);

  alarm(30);
  EXPECT_TRUE(BuildFileTable(S, table, dir, count));
  alarm(0);

  EXPECT_EQ(Contents(table), (std::vector<NameAndLength>{{".hidden", 5},
                                                         {"dangling", 14},  // the link's own
                                                         {"empty", 0},
                                                         {"link", 10},  // the target's
                                                         {"pipe", 0},
                                                         {"target.txt", 10}}));
  EXPECT_EQ(count, 6);
  EXPECT_TRUE(S.ReadProblems.empty());
  // ".", "..", six files, sub, .hiddendir and dirlink.
  EXPECT_EQ(fix.Front.Yields, 11);
}

TEST_F(PosixFileSystemTest, ListingReportsKindsAndDotEntries) {
  WriteFile(dir + "file", "abc");
  MakeDir(dir + "sub");
  ASSERT_EQ(symlink("sub", (dir + "dirlink").c_str()), 0);

  for (ListDetail detail : {ListDetail::Lengths, ListDetail::KindsOnly}) {
    Listing listing = fs.List(dir, detail);
    ASSERT_EQ(listing.Error, 0);
    std::vector<std::pair<std::string, EntryKind>> kinds;
    for (const auto& entry : listing.Entries)
      kinds.emplace_back(entry.Name, entry.Kind);
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds,
              (std::vector<std::pair<std::string, EntryKind>>{{".", EntryKind::Directory},
                                                              {"..", EntryKind::Directory},
                                                              {"dirlink", EntryKind::Directory},
                                                              {"file", EntryKind::File},
                                                              {"sub", EntryKind::Directory}}));
  }
}

TEST_F(PosixFileSystemTest, IdentityFollowsLinksToDirectories) {
  MakeDir(dir + "sub");
  MakeDir(dir + "other");
  ASSERT_EQ(symlink("sub", (dir + "dirlink").c_str()), 0);

  DirIdentity sub = fs.List(dir + "sub/", ListDetail::KindsOnly).Identity;
  struct stat st;
  ASSERT_EQ(stat((dir + "sub").c_str(), &st), 0);

  EXPECT_EQ(sub, (DirIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}));
  EXPECT_EQ(fs.List(dir + "dirlink/", ListDetail::KindsOnly).Identity, sub);
  EXPECT_NE(fs.List(dir + "other/", ListDetail::KindsOnly).Identity, sub);
}

TEST_F(PosixFileSystemTest, NamesAreKeptByteForByte) {
  const std::vector<NameAndLength> files = {{"bad\xff\xfename", 1},   {"line\nfeed", 2},
                                            {"carriage\rreturn", 3},  {"trailing space ", 4},
                                            {"\xc3\xa9t\xc3\xa9", 5}, {"*?[quoted]\"", 6}};
  for (const auto& [name, length] : files)
    WriteFile(dir + name, std::string(length, 'x'));

  ASSERT_TRUE(BuildFileTable(S, table, dir, count));

  std::vector<NameAndLength> contents = Contents(table);
  std::vector<NameAndLength> expected = files;
  std::sort(contents.begin(), contents.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(contents, expected);
}

TEST_F(PosixFileSystemTest, LengthsBeyondFourGibibytesAreExact) {
  constexpr int64_t kLength = (int64_t{1} << 32) + 5;
  MakeSparseFile(dir + "big", kLength);
  MakeSparseFile(dir + "two", int64_t{1} << 31);

  ASSERT_TRUE(BuildFileTable(S, table, dir, count));

  EXPECT_EQ(Contents(table),
            (std::vector<NameAndLength>{{"big", kLength}, {"two", int64_t{1} << 31}}));
}

// Removes a tree built below dirFd by names, without ever forming its full path.
void RemoveBelow(int dirFd, const std::vector<std::string>& chain, size_t depth) {
  if (depth == chain.size()) return;
  int child = openat(dirFd, chain[depth].c_str(), O_RDONLY | O_DIRECTORY);
  if (child >= 0) {
    RemoveBelow(child, chain, depth + 1);
    unlinkat(child, "deep.txt", 0);
    close(child);
  }
  unlinkat(dirFd, chain[depth].c_str(), AT_REMOVEDIR);
}

TEST_F(PosixFileSystemTest, DirectoryDeeperThanPathMax) {
  const std::string name(200, 'd');
  std::vector<std::string> chain;
  std::string full = dir;
  int fd = open(temp.Path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  int top = dup(fd);
  while (full.size() <= PATH_MAX + 300) {
    chain.push_back(name + std::to_string(chain.size()));
    ASSERT_EQ(mkdirat(fd, chain.back().c_str(), 0755), 0);
    int next = openat(fd, chain.back().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(next, 0);
    close(fd);
    fd = next;
    full += chain.back() + "/";
  }
  int file = openat(fd, "deep.txt", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(file, 0);
  ASSERT_EQ(write(file, "1234567", 7), 7);
  close(file);
  close(fd);
  ASSERT_GT(full.size(), static_cast<size_t>(PATH_MAX));

  bool listed = BuildFileTable(S, table, full, count);

  EXPECT_TRUE(listed);
  EXPECT_EQ(Contents(table), (std::vector<NameAndLength>{{"deep.txt", 7}}));
  EXPECT_TRUE(S.ReadProblems.empty());
  RemoveBelow(top, chain, 0);
  close(top);
}

TEST_F(PosixFileSystemTest, DirectoryThatCannotBeListed) {
  WriteFile(dir + "plain", "x");
  struct Case {
    std::string path;
    std::string reason;
  };
  for (const Case& c : {Case{dir + "absent/", "No such file or directory"},
                        Case{dir + "plain/", "Not a directory"}}) {
    EXPECT_FALSE(BuildFileTable(S, table, c.path, count)) << c.path;
    EXPECT_EQ(count, 0);
    ASSERT_FALSE(S.ReadProblems.empty());
    EXPECT_EQ(S.ReadProblems.back(), (ReadProblem{c.path, c.reason}));
    EXPECT_EQ(fs.List(c.path, ListDetail::Lengths).Entries.size(), 0u);
  }
}

}  // namespace
}  // namespace vantrel
