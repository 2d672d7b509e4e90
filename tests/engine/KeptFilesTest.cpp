#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "FileListing.h"
#include "KeptFiles.h"
#include "RunSupport.h"
#include "Session.h"
#include "TestSupport.h"

namespace vantrel {
namespace {

struct File {
  std::string name;
  int64_t length = 0;
  bool failed = false;
  int error = 0;
  ContentKind content = ContentKind::Bytes;
  ModificationTime time = 0;
  int contentError = 0;
  ContentDigest digest;
  bool operator==(const File&) const = default;
};

std::vector<File> TakeAll(KeptFiles& kept, int32_t index) {
  std::vector<File> files;
  kept.Take(index,
            [&](std::string_view name, int64_t length, bool failed, int error, ContentKind content,
                ModificationTime time, int contentError, const ContentDigest& digest) {
              files.push_back(
                  {std::string(name), length, failed, error, content, time, contentError, digest});
              return true;
            });
  return files;
}

// Files of every kind a block holds, at the edges of their encoding.
std::vector<File> VariedFiles() {
  return {
      {"a", 0},
      {std::string(255, 'n'), 127},  // a name past one byte of its length
      {"big", int64_t{5} << 32},     // a length past 32 bits
      {"top", INT64_MAX},
      {"lost", 0, true, EACCES},
      {std::string("\xc3\xa9t\xc3\xa9\0x", 7), 128},  // bytes as they are, a NUL included
      {"", 1},
      {"link", 9, false, 0, ContentKind::LinkText},
      {"fifo", 0, false, 0, ContentKind::None},
      {"lost link", 0, true, EIO, ContentKind::LinkText},
      // A listing's files, known by their digests or by why they could not be read.
      {"digest", 40, false, 0, ContentKind::Digest, 0, 0, {UINT64_MAX, 0x8000'0000'0000'0001}},
      {"unhashed", 41, false, 0, ContentKind::NotHashed, 0, EACCES},
      {"changed", 42, false, 0, ContentKind::NotHashed, 0, -1},
      {"last", 3},
  };
}

TEST(KeptFiles, GiveBackEveryFileExactlyOnceInTheOrderKept) {
  const std::vector<File> files = VariedFiles();
  KeptFiles kept;
  for (const File& f : files)
    kept.Add(f.name, f.length, f.failed, f.error, f.content, f.time, f.contentError, f.digest);
  kept.Keep(7);
  kept.Keep(3);  // a directory without files

  EXPECT_FALSE(kept.Has(0));
  EXPECT_TRUE(kept.Has(3));
  EXPECT_TRUE(kept.Has(7));
  EXPECT_FALSE(kept.Has(8));
  EXPECT_EQ(kept.Count(7), static_cast<int32_t>(files.size()));
  EXPECT_EQ(kept.Count(3), 0);
  EXPECT_EQ(TakeAll(kept, 7), files);
  EXPECT_FALSE(kept.Has(7)) << "taken files are released";
  EXPECT_EQ(kept.Count(7), 0);
  EXPECT_EQ(TakeAll(kept, 7), std::vector<File>{});
  EXPECT_EQ(TakeAll(kept, 3), std::vector<File>{});
}

// What a block is made room for ahead is what its files take, with times kept or not.
TEST(KeptFiles, BytesAreWhatEachFileTakes) {
  for (bool times : {false, true}) {
    FileBlock block;
    block.KeepTimes(times);
    for (File f : VariedFiles()) {
      f.time = -1;
      const size_t before = block.Size();
      block.Add(f.name, f.length, f.failed, f.error, f.content, f.time, f.contentError, f.digest);
      EXPECT_EQ(block.Size() - before, FileBlock::Bytes(f.name, f.length, f.failed, f.error,
                                                        f.content, times, f.contentError))
          << f.name << (times ? " with times" : "");
    }
  }
}

// Times are kept only for a run that compares them; then every file's time comes back as it
// was, either side of 1970 and at both ends of the range, except for a file that could not
// be examined, which has none.
TEST(KeptFiles, TimesAreKeptWhenAskedFor) {
  const std::vector<File> files = {
      {"now", 1, false, 0, ContentKind::Bytes, 1766656000123456789},
      {"epoch", 2},
      {"before", 3, false, 0, ContentKind::Bytes, -1},
      {"first", 4, false, 0, ContentKind::LinkText, INT64_MIN},
      {"last", 5, false, 0, ContentKind::None, INT64_MAX},
      {"hashed", 6, false, 0, ContentKind::Digest, 77, 0, {1, 2}},
  };
  for (bool keepTimes : {false, true}) {
    KeptFiles kept;
    kept.KeepTimes(keepTimes);
    for (const File& f : files)
      kept.Add(f.name, f.length, f.failed, f.error, f.content, f.time, f.contentError, f.digest);
    kept.Add("lost", 0, true, EACCES, ContentKind::Bytes, 99);
    kept.Keep(1);
    std::vector<File> expected = files;
    if (!keepTimes) {
      for (File& f : expected)
        f.time = 0;
    }
    expected.push_back({"lost", 0, true, EACCES});
    EXPECT_EQ(TakeAll(kept, 1), expected) << keepTimes;
  }
}

TEST(KeptFiles, KeepOnlyReleasesTheRest) {
  KeptFiles kept;
  for (int32_t index : {1, 2, 4}) {
    kept.Add("f" + std::to_string(index), index, false, 0);
    kept.Keep(index);
  }
  EXPECT_EQ(kept.TotalLength(), 1 + 2 + 4);
  kept.KeepOnly([](int32_t index) { return index != 2; });
  EXPECT_EQ(kept.TotalLength(), 1 + 4) << "released files are not counted";
  EXPECT_TRUE(kept.Has(1));
  EXPECT_FALSE(kept.Has(2));
  EXPECT_EQ(TakeAll(kept, 4), (std::vector<File>{{"f4", 4}}));
  kept.Erase();
  EXPECT_FALSE(kept.Has(1));
}

// The table made from kept files is the one a listing of the directory gives, and a file
// whose length could not be read is a problem of the run at the time its table is made.
TEST(KeptFiles, TableIsTheListingsOwn) {
  test::FakeFileSystem fs;
  fs.AddDir("/d/");
  for (const char* name : {"b.txt", "A.txt", "c.txt", "B.TXT"})
    fs.AddFile(std::string("/d/") + name, 3);
  fs.AddDir("/d/sub/");
  test::SessionFixture fix(fs);
  Session& S = fix.S;
  TreeState listedTree;
  const EntryTable& listed = listedTree.FileTable;
  const int32_t& listedCount = listedTree.FileCount;
  ASSERT_TRUE(BuildFileTable(S, listedTree, "/d/"));

  TreeState tree;
  KeptFiles& kept = tree.Kept;
  kept.Add("b.txt", 3, false, 0);
  kept.Add("A.txt", 3, false, 0);
  kept.Add("c.txt", 3, false, 0);
  kept.Add("B.TXT", 3, false, 0);
  kept.Keep(1);
  const EntryTable& taken = tree.FileTable;
  const int32_t& takenCount = tree.FileCount;
  ASSERT_TRUE(TakeFileTable(S, tree, 1, "/d/"));
  EXPECT_EQ(test::Contents(taken), test::Contents(listed));
  EXPECT_EQ(takenCount, listedCount);
  EXPECT_EQ(fs.ListCount(), 1) << "kept files are not listed again";

  kept.Add("x", 0, true, EIO);
  kept.Keep(2);
  ASSERT_TRUE(TakeFileTable(S, tree, 2, "/d/"));
  ASSERT_EQ(takenCount, 1);
  EXPECT_EQ(taken[1].State, ReadState::Unknown);
  EXPECT_EQ(S.Result.ReadProblems, (std::vector<ReadProblem>{{"/d/x", "Input/output error"}}));

  // Nothing kept: the directory is listed.
  ASSERT_TRUE(TakeFileTable(S, tree, 5, "/d/"));
  EXPECT_EQ(test::Contents(taken), test::Contents(listed));
  EXPECT_EQ(fs.ListCount(), 2);
}

}  // namespace
}  // namespace vantrel
