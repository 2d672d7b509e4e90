/*
 * Gives the engine tests their scaffolding: scratch directories and files, expected record texts,
 * an in-memory file system, a recording listener, checks run in a child process, and a session
 * that cleans up after itself. The fake file system keeps directories under paths ending in "/"
 * and files under paths without it, and its listing code tells the two apart by that slash.
 * Failures and aliases sit in tables of their own, consulted at each listing, so a test may set
 * them before or after adding entries. Setup helpers mostly throw when the system refuses them,
 * which ends the test at the cause.
 */
#include "TestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "ErrorFiles.h"
#include "Leftovers.h"
#include "RecordText.h"

namespace vantrel::test {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp writes the chosen name over the X's, so it needs a
  // writable string, and path_ is set only once the directory exists.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/vantrel-test-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  WatchDirectory(path_);
}

// Removes the directory with everything in it, however deep: the tests build chains far
// beyond the path length that nftw can walk, and unreadable directories.
TempDir::~TempDir() {
  const pid_t pid = ForkChild([this] {
    // The path travels as $0, so the shell never parses its characters, and "--" keeps it from
    // being read as an option. chmod comes first because rm cannot empty a directory it may not
    // enter; the ";" lets rm run even if chmod reports errors.
    execl("/bin/sh", "sh", "-c", "chmod -R u+rwx -- \"$0\" 2>/dev/null; rm -rf -- \"$0\"",
          path_.c_str(), static_cast<char*>(nullptr));
  });
  if (pid > 0) WaitForChild(pid);
  ForgetDirectory(path_);
}

void MakeDir(const std::string& path) {
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) throw std::runtime_error("mkdir " + path);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // A failed open leaves the stream in a failed state, so this one check covers it too.
  if (!out) throw std::runtime_error("write " + path);
}

void MakeSparseFile(const std::string& path, int64_t length) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ftruncate(fd, length) != 0) throw std::runtime_error("sparse " + path);
  close(fd);
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling link exists.
  return lstat(path.c_str(), &st) == 0;
}

std::vector<NameAndLength> NamesAndLengths(const OneBased<EntryRec>& table) {
  std::vector<NameAndLength> contents;
  for (const auto& entry : table)
    contents.emplace_back(entry.Name, entry.Data);
  return contents;
}

std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines)
    text += line + "\r\n";
  return text;
}

std::string MissingRecordLine(int32_t number, const std::string& pathA, const std::string& pathB) {
  return NumberField(number) + "\"   " + pathA + "   \"    does not exist in   \"   " + pathB +
         "\"";
}

std::vector<std::string> SizeRecordLines(int32_t number, const std::string& path1,
                                         const std::string& size1, const std::string& path2,
                                         const std::string& size2) {
  return {NumberField(number) + "\"   " + path1 + "   \"    has size   " + size1 + "  Bytes",
          "While   \"   " + path2 + "   \"    has size   " + size2 + "  Bytes", ""};
}

// FakeFileSystem

namespace {
// "/a/b/" gives "/a/", "/a/f" gives "/a/", and "/a/" gives "/".
std::string ParentOf(const std::string& path) {
  // path ends in "/" for directories; the parent is everything up to the previous "/".
  std::string trimmed = path;
  if (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  auto slash = trimmed.rfind('/');
  return trimmed.substr(0, slash + 1);
}
std::string LastName(const std::string& path) {
  std::string trimmed = path;
  if (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  return trimmed.substr(trimmed.rfind('/') + 1);
}
}  // namespace

void FakeFileSystem::AddDir(const std::string& path) {
  if (nodes_.count(path)) return;
  nodes_[path].isDir = true;
  // The right side is evaluated before the new key is inserted. On an empty tree, AddDir("/a/b/")
  // numbers "/a/b/" 100, then "/a/" 101 and "/" 102 as the recursion climbs.
  inodes_[path] = inodes_.size() + 100;
  if (path == "/") return;
  std::string parent = ParentOf(path);
  AddDir(parent);
  nodes_[parent].children.push_back(LastName(path));
}

// Adding a path again replaces its length but appends its name to the parent's children once more;
// AddDir, by contrast, ignores a repeat.
void FakeFileSystem::AddFile(const std::string& path, int64_t length) {
  std::string parent = ParentOf(path);
  AddDir(parent);
  Node& node = nodes_[path];
  node.isDir = false;
  node.length = length;
  nodes_[parent].children.push_back(LastName(path));
}

void FakeFileSystem::FailListing(const std::string& dirPath, int error) {
  listFailures_[dirPath] = error;
}

void FakeFileSystem::FailQuery(const std::string& path, int error) {
  queryFailures_[path] = error;
}

// Only the identity is borrowed: dirPath still lists its own children. sameAs must be a directory
// already added by the time of a listing, since its number is looked up then.
void FakeFileSystem::AliasIdentity(const std::string& dirPath, const std::string& sameAs) {
  aliases_[dirPath] = sameAs;
}

Listing FakeFileSystem::Identify(const std::string& dirPath) {
  identified_.push_back(dirPath);
  Listing identified;
  auto failure = listFailures_.find(dirPath);
  auto node = nodes_.find(dirPath);
  if (failure != listFailures_.end()) {
    identified.Error = failure->second;
  } else if (node == nodes_.end() || !node->second.isDir) {
    // ENOTDIR arises for a file's path as it was added, such as "/a/f"; "/a/f/" is no key at all
    // and gives ENOENT.
    identified.Error = node == nodes_.end() ? ENOENT : ENOTDIR;
  } else {
    auto alias = aliases_.find(dirPath);
    identified.Identity = {1, inodes_[alias != aliases_.end() ? alias->second : dirPath]};
  }
  return identified;
}

Listing FakeFileSystem::List(const std::string& dirPath, const ListRequest& request) {
  // Counted before any check, so failed listings show up in ListCount and Listed too.
  ++listCount_;
  listed_.push_back(dirPath);
  Listing listing;
  auto failure = listFailures_.find(dirPath);
  auto node = nodes_.find(dirPath);
  if (failure != listFailures_.end()) {
    listing.Error = failure->second;
    return listing;
  }
  if (node == nodes_.end() || !node->second.isDir) {
    listing.Error = node == nodes_.end() ? ENOENT : ENOTDIR;
    return listing;
  }
  auto alias = aliases_.find(dirPath);
  if (request.Identity) {
    listing.Identity = {1, inodes_[alias != aliases_.end() ? alias->second : dirPath]};
  }
  listing.Entries.push_back({.Name = ".", .Kind = EntryKind::Directory});
  listing.Entries.push_back({.Name = "..", .Kind = EntryKind::Directory});
  for (const auto& name : node->second.children) {
    ListedEntry entry;
    entry.Name = name;
    std::string filePath = dirPath + name;
    auto queryFailure = queryFailures_.find(filePath);
    auto dirFailure = queryFailures_.find(filePath + "/");
    // A failure may be registered with or without the trailing "/", and the form without it wins
    // if both are. The entry stays in the listing, with its kind unknown, and the listing itself
    // succeeds.
    if (queryFailure != queryFailures_.end() || dirFailure != queryFailures_.end()) {
      entry.Kind = EntryKind::Unknown;
      entry.Error =
          queryFailure != queryFailures_.end() ? queryFailure->second : dirFailure->second;
    } else if (nodes_.count(filePath + "/")) {
      entry.Kind = EntryKind::Directory;
    } else {
      entry.Kind = EntryKind::File;
      if (request.Lengths) entry.Length = nodes_[filePath].length;
    }
    listing.Entries.push_back(entry);
  }
  return listing;
}

// TestListener

bool TestListener::Yield(float /*progress*/) {
  // The count starts at 1, so the default stopAt_ of 0 asks for no stop. OnYield runs before the
  // comparison, so it can call StopAtYield with the current number and stop at this very yield.
  // The match is exact: after StopAtYield(3), the third yield returns true and the fourth false.
  ++Yields;
  if (OnYield) OnYield(Yields);
  return Yields == stopAt_;
}

void TestListener::PhaseChanged(Phase phase) {
  Events.push_back(phase == Phase::Reading ? "reading" : "comparing");
}

void TestListener::RunFinished(const RunOutcome& outcome) {
  Events.push_back("finished");
  Outcomes.push_back(outcome);
}

void FillUp(Session& S, int fileNumber) {
  std::FILE* full = std::fopen("/dev/full", "wbe");
  if (!full) throw std::runtime_error("cannot open /dev/full");
  // The stream is buffered, so an error may appear only when the buffer is flushed, not at the
  // write that filled it.
  S.Files.Put(fileNumber, full, S.Files.Length(fileNumber));
}

void ExpectInChild(const std::function<bool()>& check) {
  // Output still buffered at the fork would be copied into the child and written twice.
  std::fflush(nullptr);
  const pid_t pid = ForkChild([&] {
    const bool passed = check();
    std::fflush(nullptr);
    // _exit skips the destructors of the caller's objects, so the child does not remove a TempDir
    // the parent still uses. It also skips flushing, hence the fflush before it.
    _exit(passed ? 0 : 1);
  });
  ASSERT_GE(pid, 0);
  const int status = WaitForChild(pid, std::chrono::minutes(1));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the child " << (WIFSIGNALED(status) ? "was killed by signal " : "ended with status ")
      << (WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
}

// SessionFixture

SessionFixture::SessionFixture(FileSystem& fs) : S(Listener, fs) {
  // Temp and Listener are declared before S, so both exist when S is built and outlive it.
  std::string error = CreateWorkDir(S, Temp.Path());
  if (!error.empty()) throw std::runtime_error(error);
}

SessionFixture::~SessionFixture() {
  // Runs before the members are destroyed, while S and the temporary directory still exist.
  RemoveWorkDir(S);
}

std::string SessionFixture::ErrorFile(ErrorKind kind) const {
  return ReadFile(ErrorFilePath(S, kind));
}

const RunOutcome& SessionFixture::Outcome() const {
  if (Listener.Outcomes.empty()) throw std::runtime_error("no run has finished");
  return Listener.Outcomes.back();
}

}  // namespace vantrel::test
