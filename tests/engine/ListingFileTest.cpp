// The listing reader on listings made wrong on purpose: each fault is an error naming the
// file and the place, never a crash, and nothing it says is held in memory beyond its bounds.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zstd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ContentReading.h"
#include "ExclusionPatterns.h"
#include "ListingFile.h"
#include "ListingFileSystem.h"
#include "TestSupport.h"

namespace vantrel::test {
namespace {

using namespace std::string_literals;

// A descriptor holding bytes, read from its start.
int BytesFd(const std::string& bytes) {
  const int fd = memfd_create("listing", MFD_CLOEXEC);
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  lseek(fd, 0, SEEK_SET);
  return fd;
}

std::string ReadBack(int fd) {
  lseek(fd, 0, SEEK_SET);
  std::string bytes;
  char buffer[4096];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<size_t>(got));
  return bytes;
}

ListingEntry File(std::string name, int64_t length) {
  ListingEntry entry;
  entry.Name = std::move(name);
  entry.Length = length;
  entry.HasTime = true;
  entry.Seconds = 1700000000;
  return entry;
}

ListingEntry Dir(std::string name) {
  ListingEntry entry;
  entry.Name = std::move(name);
  entry.Type = EntryType::Directory;
  entry.ComparedAs = EntryKind::Directory;
  return entry;
}

// A listing written by the writer from these directories.
std::string Written(const std::vector<ListingDirectory>& dirs, bool finish = true,
                    bool contents = false, std::vector<std::string> excludes = {}) {
  const int fd = memfd_create("listing", MFD_CLOEXEC);
  {
    ListingWriter writer(fd);
    writer.WriteHeader({.Root = "t",
                        .AbsoluteRoot = "/t",
                        .Host = "h",
                        .Time = "now",
                        .Excludes = std::move(excludes),
                        .Contents = contents});
    for (const ListingDirectory& dir : dirs)
      writer.WriteDirectory(dir);
    if (finish) writer.Finish();
  }
  std::string bytes = ReadBack(fd);
  close(fd);
  return bytes;
}

std::vector<ListingDirectory> GoodTree() {
  ListingEntry link;
  link.Name = "link";
  link.Type = EntryType::Link;
  link.Length = 4;
  link.Target = "b.tx";
  return {{"", 1, 0, {Dir("a"), File("b.txt", 12), link}},
          {"a/", 2, 0, {File("c", 0), Dir("d")}},
          {"a/d/", 3, 13, {}}};
}

// Reads a listing to its end: the failure, or "" for a whole one.
std::string ReadAll(const std::string& bytes, std::vector<ListingDirectory>* dirs = nullptr) {
  const int fd = BytesFd(bytes);
  ListingReader reader(fd, "L.vtl");
  ListingDirectory dir;
  if (reader.ReadHeader()) {
    while (reader.Next(dir)) {
      if (dirs) dirs->push_back(dir);
    }
  }
  close(fd);
  if (!reader.Failed() && !reader.AtEnd()) return "neither failed nor ended";
  return reader.Failure();
}

// The format line and a zstd stream of body.
std::string Raw(const std::string& body, const std::string& line = "VANTREL-LISTING 1\n") {
  std::string compressed(ZSTD_compressBound(body.size()), '\0');
  compressed.resize(
      ZSTD_compress(compressed.data(), compressed.size(), body.data(), body.size(), 1));
  return line + compressed;
}

const std::string kHeader = std::string(
    "H\x01\x0d"
    "absolute-root\x02/t",
    19);

TEST(ListingFileTest, WhatIsWrittenIsReadBack) {
  std::vector<ListingDirectory> dirs;
  ASSERT_EQ(ReadAll(Written(GoodTree()), &dirs), "");
  ASSERT_EQ(dirs.size(), 3u);
  EXPECT_EQ(dirs[0].Entries[1].Name, "b.txt");
  EXPECT_EQ(dirs[0].Entries[1].Length, 12);
  EXPECT_EQ(dirs[0].Entries[1].Seconds, 1700000000);
  EXPECT_EQ(dirs[0].Entries[2].Type, EntryType::Link);
  EXPECT_EQ(dirs[0].Entries[2].Target, "b.tx");
  EXPECT_EQ(dirs[1].Path, "a/");
  EXPECT_EQ(dirs[2].Error, 13);
}

// The paths and names of a listing's directories, to tell two listings apart.
std::string Shape(const std::vector<ListingDirectory>& dirs) {
  std::string shape;
  for (const ListingDirectory& dir : dirs) {
    shape += dir.Path + ":";
    for (const ListingEntry& entry : dir.Entries)
      shape += entry.Name + "," + std::to_string(entry.Length) + ";";
  }
  return shape;
}

// A flipped bit the compression does not use (a reserved flag) leaves the listing as it was;
// any other is an error.
TEST(ListingFileTest, EveryCutAndEveryFlippedByteIsAnErrorOrChangesNothing) {
  const std::string good = Written(GoodTree());
  std::vector<ListingDirectory> goodDirs;
  ASSERT_EQ(ReadAll(good, &goodDirs), "");
  for (size_t cut = 0; cut < good.size(); ++cut) {
    const std::string failure = ReadAll(good.substr(0, cut));
    EXPECT_TRUE(failure.starts_with("L.vtl: at byte ")) << cut << ": " << failure;
  }
  for (size_t at = 0; at < good.size(); ++at) {
    std::string bad = good;
    bad[at] ^= 0x10;
    std::vector<ListingDirectory> dirs;
    if (ReadAll(bad, &dirs).empty()) EXPECT_EQ(Shape(dirs), Shape(goodDirs)) << "byte " << at;
  }
}

TEST(ListingFileTest, FaultsAreNamedWithTheirPlace) {
  std::vector<ListingDirectory> deep = {{"", 1, 0, {Dir("x")}}};
  std::string path;
  for (size_t k = 0; k <= kListingMaxDepth; ++k)
    path += "x/";
  deep.push_back({path, 0, 0, {}});
  // What a small file could make the reader hold: a header whose values add up to more than
  // its bound, and links whose targets are longer than any a system keeps.
  std::string header =
      "H\x12\x0d"
      "absolute-root\x02/t"s;
  const std::string pattern(size_t{1024} * 1024, '*');
  for (int k = 0; k < 17; ++k)
    header +=
        "\x07"
        "exclude\x80\x80\x40"s +
        pattern;
  ListingEntry link;
  link.Name = "link";
  link.Type = EntryType::Link;
  link.Target = std::string(kListingMaxTarget + 1, 'x');
  const struct {
    std::string bytes;
    std::string says;
  } cases[] = {
      {Written(GoodTree(), false), "the file is cut short"},
      {Raw(kHeader, "VANTREL-LISTING 3\n"),
       "format version 3 is newer than this program reads (2)"},
      {Raw(kHeader, "VANTREL-LISTING 0\n"), "format version 0 is not (2)"},
      {Raw(kHeader, "something else\n"), "not a listing"},
      {Written({{"", 1, 0, {File("a/b", 1)}}}), "holds / or NUL"},
      {Written({{"", 1, 0, {File(std::string("a\0b", 3), 1)}}}), "holds / or NUL"},
      {Written({{"", 1, 0, {File(".", 1)}}}), "\".\", \"..\""},
      {Written({{"", 1, 0, {File("..", 1)}}}), "\".\", \"..\""},
      {Written({{"", 1, 0, {File("b", 1), File("a", 1)}}}), "\"b\" and \"a\" are not in order"},
      {Written({{"", 1, 0, {File("a", 1), File("a", 2)}}}), "are not in order, or the same"},
      {Written({{"", 1, 0, {File("b\n\x1b[2J", 1), File("a", 1)}}}),
       "the names \"b\\n\\x1B[2J\" and \"a\""},
      {Written({{"a/", 1, 0, {}}}), "the first directory is not the root"},
      {Written({{"", 1, 0, {}}, {"../", 0, 0, {}}}), "not a relative path of names"},
      {Written({{"", 1, 0, {}}, {"/etc/", 0, 0, {}}}), "not a relative path of names"},
      {Written(deep), "or is too deep"},
      {Raw(header), "the header is longer than 16777216 bytes"},
      {Written({{"", 1, 0, {link}}}), "a link's target of 4097 bytes is longer than 4096"},
      {Written({{"", 7, 0, {}}}), "identity is out of range"},
      {Raw(kHeader + std::string("D\x00\x01\x00\xff\xff\xff\xff\xff\xff\x01", 11)),
       "count of entries is out of range"},
      {Raw(kHeader + std::string("D\x00\x01\x00\x01\xff\xff\xff\xff\x0f", 10)),
       "a name of 4294967295 bytes is longer than 4096"},
      {Raw(kHeader + std::string("D\x00\x01\x00\x01\x01"
                                 "a\x00\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01",
                                 18)),
       "a size is too large"},
      {Raw(kHeader + std::string("E\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 11)),
       "the checksum does not match"},
      {Raw(kHeader + "X"), "a record of unknown kind"},
  };
  for (const auto& c : cases) {
    const std::string failure = ReadAll(c.bytes);
    EXPECT_TRUE(failure.starts_with("L.vtl: at byte ")) << failure;
    EXPECT_NE(failure.find(c.says), std::string::npos) << failure << "\n  expected: " << c.says;
    // A path or a name that is long is shortened, so that the message stays a line to read.
    EXPECT_LT(failure.size(), 800u) << c.says;
  }
  const std::string deepFailure = ReadAll(Written(deep));
  EXPECT_NE(deepFailure.find("(in directory \"x/x/x/"), std::string::npos) << deepFailure;
  EXPECT_NE(deepFailure.find("x/x/...x/x/"), std::string::npos) << deepFailure;
}

// A listing made with exclusions is of version 2 and records how many entries they left out of
// each directory; a tree read from it counts them with those the comparison's own patterns
// leave out, as a disk's listing counts what it leaves out. Without exclusions it is of
// version 1, which readers of that version read, and so are listings of version 1.
TEST(ListingFileTest, TheEntriesExclusionsLeftOutAreCountedInVersion2) {
  std::vector<ListingDirectory> tree = GoodTree();
  tree[0].ExcludedFiles = 3;
  tree[1].ExcludedDirectories = 2;
  tree[1].ExcludedFiles = 1;
  const std::string filtered = Written(tree, true, false, {"*.o", "tmp/"});
  EXPECT_TRUE(filtered.starts_with("VANTREL-LISTING 2\n"));
  std::vector<ListingDirectory> dirs;
  ASSERT_EQ(ReadAll(filtered, &dirs), "");
  ASSERT_EQ(dirs.size(), 3u);
  EXPECT_EQ(Shape(dirs), Shape(tree));
  EXPECT_EQ(dirs[0].ExcludedDirectories, 0u);
  EXPECT_EQ(dirs[0].ExcludedFiles, 3u);
  EXPECT_EQ(dirs[1].ExcludedDirectories, 2u);
  EXPECT_EQ(dirs[1].ExcludedFiles, 1u);
  EXPECT_EQ(dirs[2].ExcludedFiles, 0u);

  const std::string plain = Written(tree);
  EXPECT_TRUE(plain.starts_with("VANTREL-LISTING 1\n"));
  dirs.clear();
  ASSERT_EQ(ReadAll(plain, &dirs), "");
  EXPECT_EQ(dirs[0].ExcludedFiles, 0u) << "version 1 has no counts";
  for (const char* seed :
       {"small-tree.vtl", "contents-tree.vtl", "excluded-v1.vtl", "excluded-v2.vtl"}) {
    EXPECT_EQ(ReadAll(ReadFile(std::string(LISTING_CORPUS) + "/" + seed)), "") << seed;
  }

  const int fd = BytesFd(filtered);
  std::string failure;
  auto fs = ListingFileSystem::Open("L.vtl", fd, failure);
  ASSERT_TRUE(fs) << failure;
  const auto patterns = std::make_shared<ExclusionPatterns>(std::vector<std::string>{"b.txt"});
  const ListRequest request{.Exclude = patterns, .RootLength = 3};
  const Listing root = fs->List("/t/", request);
  EXPECT_TRUE(root.Filtered);
  EXPECT_EQ(root.Entries.size(), 2u);
  EXPECT_EQ(root.ExcludedFiles, 4);
  EXPECT_EQ(root.ExcludedDirectories, 0);
  const Listing a = fs->List("/t/a/", request);
  EXPECT_EQ(a.ExcludedDirectories, 2);
  EXPECT_EQ(a.ExcludedFiles, 1);
  EXPECT_EQ(fs->EndOfTree(), "");
  close(fd);

  // The root's record with counts: path, identity, error, the two counts, no entries.
  const struct {
    const char* version;
    std::string record;
    const char* says;
  } cases[] = {
      {"1", "F\x00\x01\x00\x01\x00\x00"s, "a record of unknown kind"},
      {"2", "F\x00\x01\x00\xff\xff\xff\xff\x0f\x00\x00"s,
       "count of excluded entries is out of range"},
      {"2", "F\x00\x01\x0d\x01\x00\x00"s, "count of excluded entries is out of range"},
  };
  for (const auto& c : cases) {
    const std::string failure =
        ReadAll(Raw(kHeader + c.record, std::string("VANTREL-LISTING ") + c.version + "\n"));
    EXPECT_TRUE(failure.starts_with("L.vtl: at byte ")) << failure;
    EXPECT_NE(failure.find(c.says), std::string::npos) << failure;
  }
}

ListingEntry Hashed(std::string name, ContentDigest digest, int error = 0) {
  ListingEntry entry = File(std::move(name), 16);
  entry.Hashed = true;
  entry.Digest = digest;
  entry.HashError = error;
  return entry;
}

std::string Decompressed(const std::string& listing) {
  const std::string frame = listing.substr(listing.find('\n') + 1);
  std::string body(ZSTD_getFrameContentSize(frame.data(), frame.size()), '\0');
  body.resize(ZSTD_decompress(body.data(), body.size(), frame.data(), frame.size()));
  return body;
}

// Digests come back as they were written, and come out of the tree as the contents of its
// files: a digest, why there is none, or none for a file with no contents to read. A digest
// changed in the body, even one the compression's own checksum holds, is an error.
TEST(ListingFileTest, DigestsAreReadBackAndADamagedOneIsDetected) {
  const ContentDigest digest{0x0123456789abcdef, 0xfedcba9876543210};
  ListingEntry device = File("dev", 0);
  device.Type = EntryType::Other;
  const std::vector<ListingDirectory> tree = {
      {"",
       1,
       0,
       {Hashed("a", digest), Hashed("b", {}, EACCES), Hashed("c", {}, kChangedWhileRead), device}}};
  const std::string good = Written(tree, true, true);
  std::vector<ListingDirectory> dirs;
  ASSERT_EQ(ReadAll(good, &dirs), "");
  ASSERT_EQ(dirs[0].Entries.size(), 4u);
  EXPECT_TRUE(dirs[0].Entries[0].Hashed);
  EXPECT_EQ(dirs[0].Entries[0].Digest, digest);
  EXPECT_EQ(dirs[0].Entries[1].HashError, EACCES);
  EXPECT_EQ(dirs[0].Entries[2].HashError, kChangedWhileRead);
  EXPECT_FALSE(dirs[0].Entries[3].Hashed);

  const int fd = BytesFd(good);
  std::string failure;
  auto fs = ListingFileSystem::Open("L.vtl", fd, failure);
  ASSERT_TRUE(fs) << failure;
  EXPECT_TRUE(fs->Header().Contents);
  const Listing root = fs->List("/t/", {});
  ASSERT_EQ(root.Entries.size(), 4u);
  EXPECT_EQ(root.Entries[0].Content, ContentKind::Digest);
  EXPECT_EQ(root.Entries[0].Digest, digest);
  EXPECT_EQ(root.Entries[1].Content, ContentKind::NotHashed);
  EXPECT_EQ(root.Entries[1].ContentError, EACCES);
  EXPECT_EQ(root.Entries[2].ContentError, kChangedWhileRead);
  EXPECT_EQ(root.Entries[3].Content, ContentKind::None);
  EXPECT_EQ(fs->EndOfTree(), "");
  close(fd);

  std::string body = Decompressed(good);
  const size_t at = body.find("\x01\x23\x45\x67\x89\xab\xcd\xef");
  ASSERT_NE(at, std::string::npos) << "the digest is written high half first";
  body[at + 3] ^= 0x01;
  EXPECT_NE(ReadAll(Raw(body)).find("the checksum does not match"), std::string::npos);

  ListingEntry hashedDir = Dir("d");
  hashedDir.Hashed = true;
  const struct {
    std::string bytes;
    std::string says;
  } cases[] = {
      {Written(tree, true, false), "a digest in a listing made without contents"},
      {Written({{"", 1, 0, {hashedDir}}}, true, true), "a digest of an entry that has no contents"},
      {Raw(std::string("H\x02\x0d"
                       "absolute-root\x02/t\x07"
                       "content\x03md5",
                       31)),
       "contents hashed by \"md5\", unknown here"},
  };
  for (const auto& c : cases) {
    EXPECT_NE(ReadAll(c.bytes).find(c.says), std::string::npos) << c.says;
  }
}

TEST(ListingFileTest, ATreeReadFromAListingFailsOnceTheListingIsDamaged) {
  std::string bad = Written(GoodTree());
  bad.resize(bad.size() - 12);
  const int fd = BytesFd(bad);
  std::string failure;
  auto fs = ListingFileSystem::Open("L.vtl", fd, failure);
  ASSERT_TRUE(fs) << failure;
  EXPECT_EQ(fs->RootPath(), "/t/");
  const Listing root = fs->List("/t/", {});
  EXPECT_EQ(root.Error, 0);
  EXPECT_EQ(root.Entries.size(), 3u);
  EXPECT_EQ(fs->List("/t/a/d/", {}).Error, 13) << "a directory the scan passes over is skipped";
  EXPECT_NE(fs->EndOfTree(), "");
  EXPECT_EQ(fs->Identify("/t/").Error, EBADMSG);
  close(fd);
}

}  // namespace
}  // namespace vantrel::test
