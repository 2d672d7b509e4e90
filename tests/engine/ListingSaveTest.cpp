// A listing saved as a file: in place only once whole, and nothing left beside it otherwise.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ContentDigests.h"
#include "FileSystem.h"
#include "ListingFile.h"
#include "ListingSave.h"
#include "OutputFile.h"
#include "Session.h"
#include "TestSupport.h"

namespace vantrel::test {
namespace {

std::vector<std::string> NamesIn(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (!d) return names;
  while (const dirent* entry = readdir(d)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  return names;
}

// A saved listing's recorded root and the paths of its entries, in the listing's order.
struct Listed {
  std::string Root;
  std::vector<std::string> Paths;
};
Listed ReadListed(const std::string& listing) {
  const int fd = open(listing.c_str(), O_RDONLY | O_CLOEXEC);
  ListingReader reader(fd, listing);
  Listed listed;
  EXPECT_TRUE(reader.ReadHeader()) << reader.Failure();
  listed.Root = reader.Header().Root;
  ListingDirectory dir;
  while (reader.Next(dir)) {
    for (const ListingEntry& entry : dir.Entries)
      listed.Paths.push_back(dir.Path + entry.Name);
  }
  close(fd);
  EXPECT_TRUE(reader.AtEnd()) << reader.Failure();
  return listed;
}

TEST(ListingSaveTest, TheFileIsReplacedOnlyByAWholeListing) {
  enum class Trouble { None, Stop, RootUnreadable };
  const struct {
    const char* name;
    Trouble trouble;
  } cases[] = {{"whole", Trouble::None},
               {"stopped", Trouble::Stop},
               {"root unreadable", Trouble::RootUnreadable}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem fs;
    fs.AddDir("/t/");
    fs.AddFile("/t/a", 1);
    fs.AddFile("/t/sub/b", 22);
    fs.AddFile("/t/sub/c", 333);
    if (c.trouble == Trouble::RootUnreadable) fs.FailListing("/t/", EACCES);
    TestListener listener;
    if (c.trouble == Trouble::Stop) listener.StopAtYield(3);
    Session S(listener, fs);
    S.Tree[0].RootPath = "/t/";
    TempDir out;
    const std::string destination = out / "t.vtl";
    WriteFile(destination, "old");
    std::vector<std::string> told;
    OutputWatch watch;
    watch.TemporaryFile = [&told](const std::string& path) { told.push_back(path); };
    OutputFailure failure;
    ListingProgress progress;

    const bool whole = SaveListingFile(S, "/t", destination, watch, failure, &progress);

    EXPECT_EQ(whole, c.trouble == Trouble::None);
    EXPECT_FALSE(failure.Failed()) << failure.Text();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].rfind(destination + ".", 0), 0u) << told[0];
    EXPECT_EQ(told[1], "");
    EXPECT_EQ(NamesIn(out.Path()), std::vector<std::string>{"t.vtl"});
    EXPECT_EQ(S.Result.RunFailure.has_value(), c.trouble == Trouble::RootUnreadable);
    if (!whole) {
      EXPECT_EQ(ReadFile(destination), "old");
      continue;
    }
    const Listed listed = ReadListed(destination);
    EXPECT_EQ(listed.Root, "/t");
    EXPECT_EQ(listed.Paths, (std::vector<std::string>{"a", "sub", "sub/b", "sub/c"}));
    EXPECT_EQ(progress.Directories.load(), 2);
    EXPECT_EQ(progress.Entries.load(), 4);
  }
}

TEST(ListingSaveTest, AFileThatCannotBeMadeIsSaidWithItsReason) {
  FakeFileSystem fs;
  fs.AddDir("/t/");
  TestListener listener;
  Session S(listener, fs);
  S.Tree[0].RootPath = "/t/";
  TempDir out;
  const std::string destination = out / "missing/t.vtl";
  int told = 0;
  OutputWatch watch;
  watch.TemporaryFile = [&told](const std::string&) { ++told; };
  OutputFailure failure;
  EXPECT_FALSE(SaveListingFile(S, "/t", destination, watch, failure));
  EXPECT_EQ(failure.Action, "Cannot create");
  EXPECT_EQ(failure.Path.rfind(destination + ".", 0), 0u) << failure.Path;
  EXPECT_EQ(failure.Error, ENOENT);
  EXPECT_EQ(told, 0);
  EXPECT_EQ(fs.ListCount(), 0) << "nothing is scanned for a listing with nowhere to go";
}

// A listing saved inside the tree it lists leaves out its own new file, which is gone once
// the listing is in place; a file it replaces was there when listed, and is listed.
TEST(ListingSaveTest, ItsOwnNewFileIsNotListed) {
  TempDir tree;
  WriteFile(tree / "a", "1");
  MakeDir(tree / "sub");
  const std::string destination = tree / "sub/t.vtl";
  WriteFile(destination, "old");
  std::unique_ptr<FileSystem> disk = MakeDiskFileSystem(1);
  TestListener listener;
  Session S(listener, *disk);
  S.Tree[0].RootPath = tree.Path() + "/";
  OutputFailure failure;

  ASSERT_TRUE(SaveListingFile(S, tree.Path(), destination, {}, failure)) << failure.Text();

  EXPECT_EQ(ReadListed(destination).Paths, (std::vector<std::string>{"a", "sub", "sub/t.vtl"}));
}

// The disk, with the contents of chosen files refused and chosen entries of unknown kind, so
// that hashing and the scan both meet problems.
class TroubledDisk : public FileSystem {
 public:
  std::set<std::string> Refused;  // full paths whose contents cannot be opened
  std::set<std::string> Unknown;  // full paths listed as of unknown kind

  Listing List(const std::string& dirPath, const ListRequest& request) override {
    Listing listing = disk_.List(dirPath, request);
    for (ListedEntry& entry : listing.Entries) {
      if (!Unknown.contains(dirPath + entry.Name)) continue;
      entry.Kind = EntryKind::Unknown;
      entry.Error = EIO;
    }
    return listing;
  }
  void NewRun(const std::vector<std::string>& roots) override { disk_.NewRun(roots); }
  Listing Identify(const std::string& dirPath) override { return disk_.Identify(dirPath); }
  OpenedContents OpenContents(const std::string& path, const ContentRequest& request) override {
    if (Refused.contains(path)) return {.Error = EACCES};
    return disk_.OpenContents(path, request);
  }
  int64_t ReadContents(int handle, int64_t offset, char* into, size_t size) override {
    return disk_.ReadContents(handle, offset, into, size);
  }
  int64_t DataFrom(int handle, int64_t offset) override { return disk_.DataFrom(handle, offset); }
  int StampContents(int handle, FileStamp& stamp) override {
    return disk_.StampContents(handle, stamp);
  }
  void CloseContents(int handle) override { disk_.CloseContents(handle); }
  int ReadLinkText(const std::string& path, std::string& text) override {
    return disk_.ReadLinkText(path, text);
  }

 private:
  PosixFileSystem disk_;
};

// What a saved listing holds of each entry, a line each, in the listing's order.
std::vector<std::string> EntriesOf(const std::string& listing) {
  const int fd = open(listing.c_str(), O_RDONLY | O_CLOEXEC);
  ListingReader reader(fd, listing);
  std::vector<std::string> lines;
  EXPECT_TRUE(reader.ReadHeader()) << reader.Failure();
  ListingDirectory dir;
  while (reader.Next(dir)) {
    for (const ListingEntry& entry : dir.Entries) {
      std::string digest = "-";
      if (entry.Hashed) PutDigest(digest, entry.Digest);
      lines.push_back(dir.Path + entry.Name + " " + std::to_string(entry.Length) + " " + digest +
                      " " + std::to_string(entry.HashError));
    }
  }
  EXPECT_TRUE(reader.AtEnd()) << reader.Failure();
  close(fd);
  return lines;
}

// Hashed on several threads, a tree's contents give the listing and the problems, in their
// order, that hashing each file as it is listed gives: files larger than a read, links,
// contents that cannot be read and entries of unknown kind among them. A stop while the
// threads hash ends the listing unwritten.
TEST(ListingSaveTest, ContentsHashedOnThreadsGiveTheSameListingAndProblemsInOrder) {
  TempDir temp;
  const std::string root = temp / "t/";
  MakeDir(root);
  TroubledDisk disk;
  for (int d = 0; d < 12; ++d) {
    const std::string dir = root + "d" + std::to_string(d) + "/";
    MakeDir(dir);
    for (int f = 0; f < 1 + d % 4; ++f) {
      const std::string file = dir + "f" + std::to_string(f);
      WriteFile(file, std::string(static_cast<size_t>(1000 * d + f), static_cast<char>('a' + f)));
    }
    if (d % 3 == 0) {
      WriteFile(dir + "big", std::string((size_t{3} << 20) + size_t{17} * static_cast<size_t>(d),
                                         static_cast<char>('A' + d)));
    }
    if (d % 4 == 1) disk.Refused.insert(dir + "f0");
    if (d % 5 == 2) disk.Unknown.insert(dir + "f1");
  }
  ASSERT_EQ(symlink("d1/f0", (root + "link").c_str()), 0);

  auto save = [&](int jobs, int64_t stopAt, std::vector<ReadProblem>& problems) {
    TestListener listener;
    if (stopAt > 0) listener.StopAtYield(stopAt);
    Session S(listener, disk);
    S.Options.CompareContents = true;
    S.Options.ContentJobs = jobs;
    S.Tree[0].RootPath = root;
    const std::string destination =
        temp / ("t" + std::to_string(jobs) + "-" + std::to_string(stopAt) + ".vtl");
    OutputFailure failure;
    const bool whole = SaveListingFile(S, root, destination, {}, failure);
    EXPECT_FALSE(failure.Failed()) << failure.Text();
    problems = listener.Problems;
    return whole ? destination : std::string();
  };
  std::vector<ReadProblem> alone;
  const std::string one = save(1, 0, alone);
  ASSERT_FALSE(one.empty());
  const std::vector<std::string> entries = EntriesOf(one);
  ASSERT_EQ(entries.size(), 12u + 30u + 4u + 1u);  // directories, files, bigs and the link
  EXPECT_EQ(alone.size(), 3u + 2u);                // contents refused, entries of unknown kind
  for (int jobs : {2, 4, 8}) {
    SCOPED_TRACE(jobs);
    std::vector<ReadProblem> together;
    const std::string listing = save(jobs, 0, together);
    ASSERT_FALSE(listing.empty());
    EXPECT_EQ(EntriesOf(listing), entries);
    EXPECT_EQ(together, alone);
  }
  for (int64_t stopAt : {1, 5, 20}) {
    std::vector<ReadProblem> problems;
    EXPECT_EQ(save(4, stopAt, problems), "") << stopAt;
  }
}

}  // namespace
}  // namespace vantrel::test
