#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "EntryTable.h"
#include "ErrorRecord.h"
#include "FileSystem.h"
#include "RunListener.h"
#include "Session.h"

namespace vantrel {

// Kinds and ends in test messages, by their names.
inline std::ostream& operator<<(std::ostream& out, ErrorKind kind) {
  return out << "kind " << KindNumber(kind);
}
inline std::ostream& operator<<(std::ostream& out, const ReadProblem& problem) {
  return out << problem.Path << ": " << problem.Reason;
}
inline std::ostream& operator<<(std::ostream& out, RunEnd end) {
  return out << (end == RunEnd::Completed ? "completed"
                 : end == RunEnd::Stopped ? "stopped"
                                          : "failed");
}

}  // namespace vantrel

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

// Record lines spelled out for the expectations of every test, without their line ends:
// the line of an entry missing on one side (PathA exists, PathB lacks it), and the lines of
// a size difference with its empty line (sizes as their texts, such as " 2048"). Paths are
// given as they must appear, upper-cased.
std::string MissingRecordLine(int32_t number, const std::string& pathA, const std::string& pathB);
std::vector<std::string> SizeRecordLines(int32_t number, const std::string& path1,
                                         const std::string& size1, const std::string& path2,
                                         const std::string& size2);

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
  // What List would say of the directory itself, without being counted as a listing.
  Listing Identify(const std::string& dirPath) override;
  int ListCount() const { return listCount_; }
  const std::vector<std::string>& Listed() const { return listed_; }
  const std::vector<std::string>& Identified() const { return identified_; }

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
  std::vector<std::string> identified_;
};

// A listener that counts the yields, can act or ask for a stop at an exact one, and keeps
// what the runs said.
class TestListener : public RunListener {
 public:
  int64_t Yields = 0;
  // Called with the number of the yield (from 1) after it is counted.
  std::function<void(int64_t)> OnYield;
  std::vector<ReadProblem> Problems;
  std::vector<RunOutcome> Outcomes;
  // "reading", "comparing", "finished" and "reset", in the order they came.
  std::vector<std::string> Events;

  // Asks for a stop at yield number n (counted from the last reset of Yields).
  void StopAtYield(int64_t n) { stopAt_ = n; }

  bool Yield(float progress) override;
  void PhaseChanged(Phase phase) override;
  void ProblemMet(const ReadProblem& problem) override { Problems.push_back(problem); }
  void RunFinished(const RunOutcome& outcome) override;
  void SessionReset() override { Events.push_back("reset"); }

 private:
  int64_t stopAt_ = 0;
};

// Puts /dev/full in place of the session's open file number: its writes fail with "No space
// left on device", as those to a full disk do. Work files are never reached through a link,
// so a link to /dev/full in the work directory cannot stand in for it.
void FillUp(Session& S, int fileNumber);

// Runs check in a child process of its own (for limits that must not hold for the test
// program) and expects it to return true there; a child that has not ended within a minute is
// killed. What it has to say it writes to standard error.
void ExpectInChild(const std::function<bool()>& check);

// A session on a given file system, with its work directory in a temporary directory.
struct SessionFixture {
  explicit SessionFixture(FileSystem& fs);
  ~SessionFixture();
  TempDir Temp;
  TestListener Listener;
  Session S;
  std::string ErrorFile(ErrorKind kind) const;  // the contents of a kind's error file
  // The outcome of the last run that finished.
  const RunOutcome& Outcome() const;
};

}  // namespace vantrel::test
