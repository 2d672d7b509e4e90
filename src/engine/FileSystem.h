#pragma once

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "EntryTable.h"
#include "KeptFiles.h"
#include "ReadProblem.h"

namespace vantrel {

enum class EntryKind : uint8_t { File, Directory, Unknown };

// One name of a directory listing, with what the listing found out about it.
// The kinds last, so that a listing of a million names takes 80 bytes a name, not 88.
struct ListedEntry {
  std::string Name;
  int64_t Length = 0;  // bytes, for files when lengths were asked for
  ModificationTime Time = 0;  // the modification time of a file, when times were asked for
  ContentDigest Digest;       // a file's recorded digest, where Content is Digest
  // errno of the failed query: the kind's when Kind is Unknown, the length's when Kind is File
  // (the listing told the kind, but the length could not be read)
  int Error = 0;
  int ContentError = 0;  // where Content is NotHashed, as in FileDetails
  EntryKind Kind = EntryKind::File;
  ContentKind Content = ContentKind::Bytes;  // for a file
};

// Identity of a directory on the machine, to recognise a link back to an ancestor.
struct DirIdentity {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  bool operator==(const DirIdentity&) const = default;
};

struct Listing {
  int Error = 0;         // errno when the directory could not be listed; then Entries is empty
  DirIdentity Identity;  // filled in only when asked for
  std::vector<ListedEntry> Entries;  // in the order the system returns them, "." and ".." too
  // Whether the request's exclusions were applied: then Entries holds none of the entries
  // they exclude, and these count them.
  bool Filtered = false;
  int64_t ExcludedDirectories = 0;
  int64_t ExcludedFiles = 0;
  // When the files came back in the form the scan keeps them (ListRequest::KeepFiles): every
  // entry that is not a directory is in Files, in the order listed, and Entries holds the
  // rest, an entry of unknown kind in both. Positions[k] is where Entries[k] was among the
  // Listed names of the listing, so that the names can still be gone through in their order.
  bool FilesKept = false;
  FileBlock Files;
  std::vector<uint32_t> Positions;
  uint32_t Listed = 0;
};

class ExclusionPatterns;

// What a listing finds out besides the names, and how it treats symbolic links.
struct ListRequest {
  bool Lengths = false;   // the length of every entry that is not a directory
  bool Identity = false;  // the device and inode of the directory listed
  // A link is a directory when what it leads to is one. Otherwise every link is a file
  // whose length is the link's own, wherever it leads.
  bool FollowLinks = false;
  // The modification time of every entry whose length is read.
  bool Times = false;
  // Entries these patterns exclude may be left out of the listing before they are examined
  // (Listing::Filtered says whether they were), matched against the directory's path less
  // its first RootLength bytes, the path relative to its tree's root.
  std::shared_ptr<const ExclusionPatterns> Exclude = nullptr;
  size_t RootLength = 0;
  // The files may come back in the form the scan keeps them (Listing::FilesKept), so that
  // the thread that lists a directory, not the one that takes it, does that work. A listing
  // in that form has had the patterns applied, so a file system that passes a request on
  // with other patterns asks for it without this.
  bool KeepFiles = false;
  // Requests are equal when they ask for the same: two copies of the same patterns are equal.
  bool operator==(const ListRequest& other) const;
};

// What is known of a file whose contents are read: whether two names are one file, and
// whether it changed while it was read.
struct FileStamp {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  int64_t Length = 0;
  int64_t Modified = 0;   // the time of the last change to its data, in ns since the epoch
  int64_t Allocated = 0;  // bytes it takes on the disk: fewer than Length where it has holes
  bool Regular = true;    // a regular file; nothing else is read

  bool SameFile(const FileStamp& other) const {
    return Device == other.Device && Inode == other.Inode;
  }
  // Whether the file's length or the time of its last change is not what it was.
  bool ChangedSince(const FileStamp& before) const {
    return Length != before.Length || Modified != before.Modified || Regular != before.Regular;
  }
};

// How a file is opened for its contents.
struct ContentRequest {
  bool FollowLinks = false;  // a link at the path leads to the file read
  bool Sequential = false;   // it will be read from start to end, more than one read
};

// A file opened for its contents: Handle is the file system's for it, or -1 when it is not
// open; then Error is the errno, or 0 when what is there is not a regular file (Stamp says
// so), which is never kept open.
struct OpenedContents {
  int Handle = -1;
  int Error = 0;
  FileStamp Stamp;
};

// Where DataFrom says that only a hole follows.
inline constexpr int64_t kNoMoreData = INT64_MAX;
// Whether the request's patterns exclude the entry Name of the directory at DirPath: for a
// file system that applies them while it lists.
bool RequestExcludes(const ListRequest& request, std::string_view dirPath, std::string_view name,
                     bool isDirectory);

// Where a directory a scan lists is in its tree, for a file system that keeps directories
// open to reach the next ones from: Index stands for the directory and Parent for the one it
// is in, each the same number for the same directory throughout one run, whatever its tree;
// 0 stands for a place not known.
struct DirPlace {
  int64_t Index = 0;
  int64_t Parent = 0;
};

// Paths from this length on are never announced: they cannot be opened at once, and are
// reached step by step from directories kept open by the thread that lists their parent.
inline constexpr size_t kLongestAnnouncedPath = 4096;

// The engine's only way to the file system, so that tests can feed listings in a chosen
// order and make a listing or a query fail on purpose.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Lists the directory DirPath (a full path ending in "/"); DirPath itself is reached through
  // any links on its way. A link that leads nowhere is always a file of the link's length.
  virtual Listing List(const std::string& dirPath, const ListRequest& request) = 0;

  // The same for a directory whose place in its tree is known, so that it may be opened from
  // its parent's, kept open, instead of by its whole path: in a deep chain of directories
  // that saves walking the path from the top at every level.
  virtual Listing ListAt(const std::string& dirPath, const ListRequest& request,
                         DirPlace /*place*/) {
    return List(dirPath, request);
  }

  // Says that DirPath will be listed soon, mostly in the order of these calls (a scan also
  // announces directories of the next level before that level is sorted); an implementation
  // may start on it early. Listings still come back exactly as List would give them.
  virtual void WillList(const std::string& /*dirPath*/, const ListRequest& /*request*/) {}

  // Says that the tree at Root (a full path ending in "/") will be scanned later, its root
  // listed with RootRequest and every directory below it with Request: an implementation may
  // list the tree ahead meanwhile, as far as it finds directories and has room. Listings
  // still come back exactly as List would give them.
  virtual void WillScan(const std::string& /*root*/, const ListRequest& /*rootRequest*/,
                        const ListRequest& /*request*/) {}

  // Whether the listings come from a stream that arrives at its own pace (a pipe, a
  // connection to another machine), so that a run reading them mostly waits for it.
  virtual bool Streamed() const { return false; }

  // How many listings ahead are worth announcing with WillList; 0 when none are.
  virtual int PrefetchWindow() const { return 0; }

  // A run begins on these roots (paths ending in "/"): from now on each tree is read as it
  // is now, so nothing an implementation keeps from earlier listings (open directories, say)
  // may stand in for it. An implementation may hold each root as the directory it is now
  // and list what lies below it from there until the next run, whatever comes to be at the
  // root's path meanwhile.
  virtual void NewRun(const std::vector<std::string>& /*roots*/) {}

  // Where and when the errors this file system gives were met, where they were recorded
  // earlier and elsewhere: "listed on HOST at TIME" for a listing; empty for the disk now.
  virtual std::string RecordedAt() const { return {}; }

  // A scan has read the whole tree through this file system: an empty string, or why what it
  // read is not the whole tree as it was (a listing cut short or damaged after the last
  // directory read).
  virtual std::string EndOfTree() { return {}; }

  // Why nothing more can be read through this file system (a listing found damaged), or an
  // empty string: the cause of the failures it gives from then on.
  virtual std::string Failure() const { return {}; }

  // The device and inode of the directory at DirPath now, reached through any links on its
  // way, not through a root held for the run; Error is the errno when there is none. The
  // entries are left empty. A run asks this of its roots, to learn whether each still leads
  // to the directory it reads.
  virtual Listing Identify(const std::string& dirPath) {
    Listing identified = List(dirPath, {.Identity = true});
    identified.Entries.clear();
    return identified;
  }

  // The contents of files, for comparing them; every call may come from any thread at once.
  // Opens the file at Path (a full path, below a root of the run) to read its contents,
  // through a link at Path only with FollowLinks. What turns out not to be a regular file is
  // closed again at once, and opening never waits for a FIFO's writer.
  virtual OpenedContents OpenContents(const std::string& /*path*/,
                                      const ContentRequest& /*request*/) {
    OpenedContents none;
    none.Error = ENOTSUP;
    return none;
  }
  // Reads up to size bytes at offset of an open file into into: the number read, 0 at its
  // end, or -1 with errno set.
  virtual int64_t ReadContents(int /*handle*/, int64_t /*offset*/, char* /*into*/,
                               size_t /*size*/) {
    errno = EBADF;
    return -1;
  }
  // Where the data of an open file next begins at or after offset, the holes before it
  // reading as zeros: offset itself when the file system does not tell holes from data, and
  // kNoMoreData when only a hole follows.
  virtual int64_t DataFrom(int /*handle*/, int64_t offset) { return offset; }
  // The stamp of an open file now; 0, or the errno of a failure.
  virtual int StampContents(int /*handle*/, FileStamp& /*stamp*/) { return EBADF; }
  virtual void CloseContents(int /*handle*/) {}
  // The target text of the symbolic link at Path; 0, or the errno of a failure.
  virtual int ReadLinkText(const std::string& /*path*/, std::string& /*text*/) { return ENOTSUP; }
};

// The real file system through POSIX calls. Paths longer than the system accepts are opened
// piece by piece relative to open directories.
// With helpers, the lengths of a large directory's files are read on that many threads more,
// since a directory of thousands of files would otherwise hold up a run that reads ahead on
// several threads while the others have nothing left to do.
class HeldRoots;

// Every root given to NewRun is opened then and held until the next run, and every path
// below it is opened from it.
class PosixFileSystem : public FileSystem {
 public:
  explicit PosixFileSystem(int helpers = 0);
  ~PosixFileSystem() override;
  Listing List(const std::string& dirPath, const ListRequest& request) override;
  Listing ListAt(const std::string& dirPath, const ListRequest& request, DirPlace place) override;
  void NewRun(const std::vector<std::string>& roots) override;
  Listing Identify(const std::string& dirPath) override;

  OpenedContents OpenContents(const std::string& path, const ContentRequest& request) override;
  int64_t ReadContents(int handle, int64_t offset, char* into, size_t size) override;
  int64_t DataFrom(int handle, int64_t offset) override;
  int StampContents(int handle, FileStamp& stamp) override;
  void CloseContents(int handle) override;
  int ReadLinkText(const std::string& path, std::string& text) override;

 private:
  // The roots held for the run, as the calling thread took them for it.
  const HeldRoots* Roots();

  int helpers_;
  std::mutex rootsLock_;
  std::shared_ptr<const HeldRoots> roots_;
  // Counts the runs begun, so that a thread knows when the roots it took are no longer the
  // run's.
  std::atomic<uint64_t> rootsRun_{0};
};

// The file system a run reads the disk through with a number of jobs: for 1, the disk itself,
// read on the run's own thread; for more, the disk read ahead on that many threads of its
// own. 0 starts with DefaultJobs threads and adds more, up to kMaxJobs, where listings take
// as long as they do on a network file system.
std::unique_ptr<FileSystem> MakeDiskFileSystem(int jobs);

// The number of jobs to read with when none is given, from the cores.
int DefaultJobs();

// The most threads a default reader grows to on slow file systems: there the threads mostly
// wait for answers, not for the cores.
inline constexpr int kMaxJobs = 16;

// Tells a file system what a run is about to list, a batch at a time, so that one that reads
// ahead always has about a window of listings announced and its threads are woken seldom.
// The run's items (directories, pairs of directories) are numbered from 1 in the order it
// lists them.
// The window is asked for anew each time, since a file system may widen it as it goes.
class ReadAhead {
 public:
  ReadAhead(const FileSystem& fs, int listingsPerItem)
      : fs_(fs), listingsPerItem_(listingsPerItem) {}

  // Before item `current` is listed: once less than half the window is announced beyond it,
  // announce(k) announces the listings of item k, for every k not yet announced from
  // current up to the window's end, and below `end`.
  template <typename Announce>
  void Before(int32_t current, int32_t end, Announce announce) {
    const int window = fs_.PrefetchWindow() / listingsPerItem_;
    if (window == 0 || announced_ - current >= window / 2) return;
    for (int32_t k = std::max(announced_ + 1, current); k < end && k <= current + window; ++k) {
      announced_ = k;
      announce(k);
    }
  }

 private:
  const FileSystem& fs_;
  int listingsPerItem_;
  int32_t announced_ = 0;
};

// The system's text for an errno value, such as "Permission denied", in the language of the
// user's locale (once the program has chosen it): for messages.
std::string ErrorText(int error);

// The same in the words of the C locale, whatever the user's: what reports and lists record,
// so that they read alike everywhere.
std::string RecordedErrorText(int error);

// A problem's reason as a message gives it: in the user's language where it is the system's.
std::string MessageReason(const ReadProblem& problem);

}  // namespace vantrel
