#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FileSystem.h"
#include "Frontend.h"
#include "EntryTable.h"
#include "Session.h"

namespace vantrel::test {

// A private temporary directory, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // The directory's path, without a trailing "/".
  const std::string& Path() const { return path_; }
  // Path() + "/" + relative.
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

void MakeDir(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
// A sparse file of the given length.
void MakeSparseFile(const std::string& path, int64_t length);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);

// The names and Data values of a table, in table order.
using NameAndLength = std::pair<std::string, int64_t>;
std::vector<NameAndLength> NamesAndLengths(const OneBased<EntryRec>& table);

// Joins lines with CR LF after each, as the error files and the report store them.
std::string CrLfLines(const std::vector<std::string>& lines);

// An in-memory tree whose listings come back in the order the entries were added, each
// beginning with "." and "..". Paths are full paths; directories end in "/".
class FakeFileSystem : public FileSystem {
 public:
  // Adds a directory (and any missing parents) at a path ending in "/".
  void AddDir(const std::string& path);
  void AddFile(const std::string& path, int64_t length);
  // Listing DirPath fails with this errno.
  void FailListing(const std::string& dirPath, int error);
  // Asking for the type or length of this entry fails with this errno.
  void FailQuery(const std::string& path, int error);
  // Gives DirPath the identity of another directory, as a link back to it would.
  void AliasIdentity(const std::string& dirPath, const std::string& sameAs);

  Listing List(const std::string& dirPath, const ListRequest& request) override;
  int ListCount() const { return listCount_; }
  const std::vector<std::string>& Listed() const { return listed_; }

 private:
  struct Node {
    bool isDir = false;
    int64_t length = 0;
    std::vector<std::string> children;  // names, in the order added
  };
  std::map<std::string, Node> nodes_;
  std::map<std::string, int> listFailures_;
  std::map<std::string, int> queryFailures_;
  std::map<std::string, std::string> aliases_;
  std::map<std::string, uint64_t> inodes_;
  int listCount_ = 0;
  std::vector<std::string> listed_;
};

// A front end that logs every call and can act at an exact yield.
class TestFrontend : public Frontend {
 public:
  Session* S = nullptr;
  int64_t Yields = 0;
  // Called with the number of the yield (from 1) after it is counted.
  std::function<void(int64_t)> OnYield;
  std::vector<std::string> Log;  // calls other than Yield, e.g. "SetBoxText 1 NO ..."
  std::vector<ReadProblem> Problems;

  // Sets StopRequested at yield number n.
  void StopAtYield(int64_t n);

  void Yield() override;
  void ShowReadingPhase() override { Log.push_back("ShowReadingPhase"); }
  void ShowComparingPhase() override { Log.push_back("ShowComparingPhase"); }
  void EnableMainWindow(bool focus) override;
  void SetStatusText(int panel, const std::string& text) override;
  void UnloadProgressWindow() override { Log.push_back("UnloadProgressWindow"); }
  void SetBoxText(int box, const std::string& text) override;
  void LoadBoxFromFile(int box, const std::string& path) override;
  void SetFinishedCommands(bool saveEnabled) override;
  void SetIdleCommands() override { Log.push_back("SetIdleCommands"); }
  void ReadProblemMet(const ReadProblem& problem) override { Problems.push_back(problem); }

  // Text last given to box 1, 2 or 3 (the file's contents when it was loaded from a file).
  std::map<int, std::string> Boxes;
};

// A session on a given file system, with its work directory in a temporary directory.
struct SessionFixture {
  explicit SessionFixture(FileSystem& fs);
  ~SessionFixture();
  TempDir Temp;
  TestFrontend Front;
  Session S;
  std::string ErrorFile(int kind) const;  // contents of error file 1, 2 or 3
};

}  // namespace vantrel::test
