// A listing saved as a file: in place only once whole, and nothing left beside it otherwise.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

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
    const int fd = open(destination.c_str(), O_RDONLY | O_CLOEXEC);
    ListingReader reader(fd, destination);
    ASSERT_TRUE(reader.ReadHeader()) << reader.Failure();
    EXPECT_EQ(reader.Header().Root, "/t");
    ListingDirectory dir;
    std::vector<std::string> read;
    while (reader.Next(dir)) {
      for (const ListingEntry& entry : dir.Entries)
        read.push_back(dir.Path + entry.Name);
    }
    close(fd);
    EXPECT_TRUE(reader.AtEnd()) << reader.Failure();
    EXPECT_EQ(read, (std::vector<std::string>{"a", "sub", "sub/b", "sub/c"}));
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

}  // namespace
}  // namespace vantrel::test
