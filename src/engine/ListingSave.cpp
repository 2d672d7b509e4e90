#include "ListingSave.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "ContentComparison.h"
#include "ContentReading.h"
#include "DirectoryScan.h"
#include "Exclusions.h"
#include "ListingFile.h"
#include "ModificationTime.h"
#include "Quoting.h"
#include "Session.h"
#include "WorkerThread.h"

namespace vantrel {
namespace {

struct IdentityHash {
  size_t operator()(const DirIdentity& identity) const {
    return std::hash<uint64_t>()(identity.Inode) * 31 + std::hash<uint64_t>()(identity.Device);
  }
};

EntryType TypeOf(mode_t mode) {
  if (S_ISREG(mode)) return EntryType::File;
  if (S_ISDIR(mode)) return EntryType::Directory;
  if (S_ISLNK(mode)) return EntryType::Link;
  return EntryType::Other;
}

// Whether the scan's own stat of an entry settles all the listing records of it: a regular
// file, examined without following links, with a time inside the span a ModificationTime
// holds (one at either end may have been held there).
bool SettledByScan(const ListedEntry& listed, bool followLinks) {
  return !followLinks && listed.Kind == EntryKind::File && listed.Error == 0 &&
         listed.Content == ContentKind::Bytes &&
         listed.Time != std::numeric_limits<ModificationTime>::max() &&
         listed.Time != std::numeric_limits<ModificationTime>::min();
}

// What the listing adds to what the scan is told: the entry's type on disk, its time and a
// link's target. A regular file the scan settled is taken as the scan saw it; anything else
// is examined again in the directory open as dirFd (-1 when it could not be opened again).
void Describe(int dirFd, const ListedEntry& listed, bool followLinks, ListingEntry& entry) {
  entry.Name = listed.Name;
  entry.ComparedAs = listed.Kind;
  entry.Error = listed.Error;
  entry.Length = listed.Error == 0 ? listed.Length : 0;
  entry.Type = listed.Kind == EntryKind::Directory ? EntryType::Directory
               : listed.Kind == EntryKind::Unknown ? EntryType::Unknown
                                                   : EntryType::File;
  if (SettledByScan(listed, followLinks)) {
    entry.HasTime = true;
    entry.Seconds = WholeSeconds(listed.Time);
    entry.Nanoseconds = static_cast<uint32_t>(listed.Time - entry.Seconds * 1000000000);
    return;
  }
  struct stat st;
  if (dirFd < 0 || fstatat(dirFd, entry.Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  const EntryType type = TypeOf(st.st_mode);
  // An entry that changed its kind since it was listed keeps what the scan saw.
  if ((type == EntryType::Directory) != (listed.Kind == EntryKind::Directory) &&
      type != EntryType::Link) {
    return;
  }
  if (listed.Kind == EntryKind::Unknown && type != EntryType::Link) return;
  entry.Type = type;
  if (type == EntryType::Link) {
    std::string target(PATH_MAX, '\0');
    const ssize_t length = readlinkat(dirFd, entry.Name.c_str(), target.data(), target.size());
    if (length >= 0) target.resize(static_cast<size_t>(length));
    entry.Target = length >= 0 ? target : std::string();
    struct stat led;
    if (followLinks && listed.Kind != EntryKind::Unknown &&
        fstatat(dirFd, entry.Name.c_str(), &led, 0) == 0) {
      st = led;
    }
  }
  entry.HasTime = listed.Error == 0;
  entry.Seconds = st.st_mtim.tv_sec;
  entry.Nanoseconds = static_cast<uint32_t>(st.st_mtim.tv_nsec);
}

// Whether a listed entry has contents to hash: a file read without trouble that is no
// device, FIFO or socket.
bool HasContents(const ListedEntry& listed) {
  return listed.Kind == EntryKind::File && listed.Error == 0 && listed.Content != ContentKind::None;
}

// Past this many entries in directories listed and waiting for their files' contents to be
// hashed, the scan waits for the first of them: the memory they hold stays small, and
// threads enough are kept busy.
constexpr size_t kMostEntriesPending = size_t{64} * 1024;

// A directory listed and not yet written while its files' contents are hashed: each file to
// hash, and what hashing it found.
struct PendingDirectory {
  struct File {
    size_t Entry;  // in Dir.Entries
    std::string Path;
    int64_t Length;
    ContentKind Content;
    HashedContents Hashed;
  };
  ListingDirectory Dir;
  std::vector<File> Files;
  size_t Left = 0;  // files still to be hashed, under the hashers' lock
};

// Threads that hash the contents of files, handed them in batches: a batch closes at
// kBatchBytes of lengths or kBatchFiles files, so that a thread is woken for a worthwhile
// amount of reading, not for every small file.
class Hashers {
 public:
  Hashers(FileSystem& fs, bool followLinks, int threads) : fs_(fs), followLinks_(followLinks) {
    workers_.reserve(static_cast<size_t>(threads));
    for (int k = 0; k < threads; ++k) {
      std::unique_ptr<char[]> buffer(new (std::nothrow) char[kContentReadSize]);
      if (!buffer) break;
      // A thread that cannot be had leaves the work to those there are.
      WorkerThread& worker = workers_.emplace_back();
      if (!worker.Start([this, raw = buffer.get()] { Work(raw); })) {
        workers_.pop_back();
        break;
      }
      buffers_.push_back(std::move(buffer));
    }
  }

  ~Hashers() {
    control_.Stop();
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    queued_.notify_all();
    for (WorkerThread& worker : workers_)
      worker.Join();
  }
  Hashers(const Hashers&) = delete;
  Hashers& operator=(const Hashers&) = delete;

  bool Running() const { return !workers_.empty(); }

  // Puts the files of dir in the open batch.
  void Add(PendingDirectory& dir) {
    if (dir.Files.empty()) return;
    {
      std::lock_guard lock(mutex_);
      dir.Left += dir.Files.size();
    }
    for (PendingDirectory::File& file : dir.Files) {
      open_.push_back({&dir, &file});
      openBytes_ += static_cast<uint64_t>(std::max<int64_t>(file.Length, 0));
      if (openBytes_ >= kBatchBytes || open_.size() >= kBatchFiles) Submit();
    }
  }

  bool Done(const PendingDirectory& dir) {
    std::lock_guard lock(mutex_);
    return dir.Left == 0;
  }

  // Waits until every file of dir is hashed, asking goOn every few milliseconds; false, with
  // the hashing stopped, when goOn said no.
  bool WaitFor(const PendingDirectory& dir, const std::function<bool()>& goOn) {
    Submit();
    std::unique_lock lock(mutex_);
    while (dir.Left != 0) {
      awaited_ = &dir;
      finished_.wait_for(lock, std::chrono::milliseconds(10));
      awaited_ = nullptr;
      if (dir.Left == 0) break;
      lock.unlock();
      const bool goingOn = goOn();
      lock.lock();
      if (!goingOn) {
        control_.Stop();
        return false;
      }
    }
    return true;
  }

 private:
  static constexpr uint64_t kBatchBytes = uint64_t{8} << 20;
  static constexpr size_t kBatchFiles = 256;

  struct Task {
    PendingDirectory* Dir;
    PendingDirectory::File* File;
  };
  using Batch = std::vector<Task>;

  // Hands the open batch to the threads.
  void Submit() {
    if (open_.empty()) return;
    bool wake;
    {
      std::lock_guard lock(mutex_);
      batches_.push_back(std::move(open_));
      wake = idle_ > 0;
    }
    open_ = {};
    openBytes_ = 0;
    if (wake) queued_.notify_one();
  }

  void Work(char* buffer) {
    for (;;) {
      Batch batch;
      {
        std::unique_lock lock(mutex_);
        ++idle_;
        queued_.wait(lock, [this] { return closing_ || !batches_.empty(); });
        --idle_;
        if (closing_) return;
        batch = std::move(batches_.front());
        batches_.pop_front();
      }
      for (const Task& task : batch) {
        const PendingDirectory::File& file = *task.File;
        HashedContents hashed = HashContents(
            fs_, file.Path, file.Length, file.Content, followLinks_,
            [this] { return control_.GoOn(); }, buffer, hashed_);
        bool awaited;
        {
          std::lock_guard lock(mutex_);
          task.File->Hashed = hashed;
          awaited = --task.Dir->Left == 0 && awaited_ == task.Dir;
        }
        if (awaited) finished_.notify_one();
      }
    }
  }

  FileSystem& fs_;
  const bool followLinks_;
  ReadControl control_;
  Batch open_;  // the scan's own, not yet handed over
  uint64_t openBytes_ = 0;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::condition_variable finished_;
  std::deque<Batch> batches_;
  size_t idle_ = 0;                            // threads waiting for a batch
  const PendingDirectory* awaited_ = nullptr;  // the directory the scan waits for
  bool closing_ = false;
  std::vector<std::unique_ptr<char[]>> buffers_;
  std::vector<WorkerThread> workers_;
  std::atomic<int64_t> hashed_{0};
};

// The file the listing is being written into, by its name and identity: where it lies in the
// tree listed, it is no entry of the tree, and is gone once the listing is in place.
struct OwnFile {
  std::string Name;
  dev_t Device = 0;
  ino_t Inode = 0;
};

// Lists through the disk and writes each listing as the scan takes it, with the patterns'
// entries left out, its names in byte order and each directory numbered by its device and
// inode, so that a scan of the listing meets the same loops.
class RecordingFileSystem : public FileSystem {
 public:
  RecordingFileSystem(Session& S, ListingWriter& writer, std::string root, std::string name,
                      ListingProgress* progress, const OwnFile* own)
      : S_(S),
        inner_(S.FS),
        writer_(writer),
        root_(std::move(root)),
        name_(std::move(name)),
        progress_(progress),
        own_(own) {
    const int jobs = S.Options.ContentJobs > 0 ? S.Options.ContentJobs : DefaultContentJobs();
    if (S.Options.CompareContents && jobs > 1) {
      hashers_ = std::make_unique<Hashers>(inner_, S.Options.FollowLinks, jobs);
      if (!hashers_->Running()) hashers_.reset();
    }
  }

  // The patterns are applied here, to what the disk lists without them.
  ~RecordingFileSystem() override {
    if (lastFd_ >= 0) close(lastFd_);
  }

  Listing List(const std::string& dirPath, const ListRequest& request) override {
    return ListAt(dirPath, request, {});
  }
  // The place goes on to the disk, which then reaches a deep directory from its parent.
  Listing ListAt(const std::string& dirPath, const ListRequest& request, DirPlace place) override {
    Listing listing = inner_.ListAt(dirPath, Unfiltered(request), place);
    const std::string relative = dirPath.substr(std::min(root_.size(), dirPath.size()));
    std::erase_if(listing.Entries, [&](const ListedEntry& entry) {
      return entry.Name == "." || entry.Name == ".." || IsOwnFile(dirPath, entry);
    });
    ListingDirectory dir;
    dir.Path = relative;
    dir.Error = listing.Error;
    LeaveOutExcluded(listing, relative, dir);
    std::sort(listing.Entries.begin(), listing.Entries.end(),
              [](const ListedEntry& a, const ListedEntry& b) { return a.Name < b.Name; });
    ++written_;
    bool metBefore = false;
    if (listing.Identity != DirIdentity{}) {
      const auto [number, added] = numbers_.emplace(listing.Identity, written_);
      dir.Identity = number->second;
      metBefore = !added;
    }
    // The directory is opened again only for an entry the scan did not settle.
    const bool examine =
        listing.Error == 0 && !std::ranges::all_of(listing.Entries, [&](const ListedEntry& entry) {
          return SettledByScan(entry, request.FollowLinks);
        });
    const int dirFd = examine ? OpenDirectory(dirPath) : -1;
    dir.Entries.resize(listing.Entries.size());
    for (size_t k = 0; k < listing.Entries.size(); ++k)
      Describe(dirFd, listing.Entries[k], request.FollowLinks, dir.Entries[k]);
    if (!S_.Options.CompareContents) {
      Write(dir);
    } else if (!hashers_) {
      for (size_t k = 0; k < listing.Entries.size(); ++k)
        Hash(dirPath, listing.Entries[k], dir.Entries[k]);
      Write(dir);
    } else {
      // The scan notes problems of this directory once it is listed; those of hashing the
      // files listed before it are noted first, as they would be where each file is hashed
      // as it is listed.
      const bool problemsFollow =
          listing.Error != 0 || metBefore ||
          std::ranges::any_of(listing.Entries, [](const ListedEntry& entry) {
            return entry.Kind == EntryKind::Unknown;
          });
      Pend(dirPath, listing, std::move(dir));
      WritePending(problemsFollow);
    }
    return listing;
  }

  // Writes what still waits for its contents to be hashed, once they are, unless a stop comes
  // first.
  void Finish() { WritePending(true); }
  void WillList(const std::string& dirPath, const ListRequest& request) override {
    inner_.WillList(dirPath, Unfiltered(request));
  }
  int PrefetchWindow() const override { return inner_.PrefetchWindow(); }
  void NewRun(const std::vector<std::string>& roots) override { inner_.NewRun(roots); }
  Listing Identify(const std::string& dirPath) override { return inner_.Identify(dirPath); }

 private:
  // Whether entry, listed in dirPath, is the file the listing is written into: its name
  // first, so that only that name is looked at again.
  bool IsOwnFile(const std::string& dirPath, const ListedEntry& entry) const {
    if (!own_ || entry.Name != own_->Name) return false;
    struct stat st;
    return lstat((dirPath + entry.Name).c_str(), &st) == 0 && st.st_dev == own_->Device &&
           st.st_ino == own_->Inode;
  }

  // Every entry is asked for as listed, to be described here, with the times the listing
  // records taken by the same stat as the lengths.
  static ListRequest Unfiltered(const ListRequest& request) {
    ListRequest unfiltered = request;
    unfiltered.Exclude = nullptr;
    unfiltered.KeepFiles = false;
    unfiltered.Times = true;
    return unfiltered;
  }

  // The directory at dirPath, opened for its entries to be examined (-1 when it cannot be), and
  // kept until the next is opened: a path longer than the system takes at once is opened in
  // pieces, and one below the directory opened last from there, so that a deep chain of
  // directories is not walked from its top at every level.
  int OpenDirectory(const std::string& dirPath) {
    int from = AT_FDCWD;
    std::string_view rest = dirPath;
    if (lastFd_ >= 0 && dirPath.starts_with(lastPath_)) {
      from = lastFd_;
      rest.remove_prefix(lastPath_.size());
      if (rest.empty()) return lastFd_;
    }
    int fd = from;
    while (!rest.empty()) {
      size_t piece = rest.size();
      if (piece >= PATH_MAX) piece = rest.rfind('/', PATH_MAX - 2) + 1;
      if (piece == 0 || piece > rest.size()) piece = rest.size();
      const int next =
          openat(fd, std::string(rest.substr(0, piece)).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (fd != from) close(fd);
      if (next < 0) return -1;
      fd = next;
      rest.remove_prefix(piece);
    }
    if (lastFd_ >= 0) close(lastFd_);
    lastFd_ = fd;
    lastPath_ = dirPath;
    return fd;
  }

  // Takes the excluded entries out of a listing, and records how many of each kind there were,
  // so that a comparison with the listing counts them as one with the tree would.
  void LeaveOutExcluded(Listing& listing, std::string_view relative, ListingDirectory& dir) {
    auto directories = [&listing] {
      return static_cast<uint64_t>(std::ranges::count_if(
          listing.Entries,
          [](const ListedEntry& entry) { return entry.Kind == EntryKind::Directory; }));
    };
    const uint64_t entries = listing.Entries.size();
    const uint64_t before = directories();
    RemoveExcluded(S_, listing, relative, CountExcluded::All);
    dir.ExcludedDirectories = before - directories();
    dir.ExcludedFiles = entries - listing.Entries.size() - dir.ExcludedDirectories;
  }

  void Write(const ListingDirectory& dir) {
    writer_.WriteDirectory(dir);
    if (writer_.Error() != 0 && !S_.Result.RunFailure) FailRun(S_, name_, writer_.Error());
    if (progress_) {
      progress_->Entries += static_cast<int64_t>(dir.Entries.size());
      ++progress_->Directories;
    }
  }

  // The digest of a file's contents hashed here, or why they could not be read (said as a
  // problem of the run, as a comparison would); none for a file without contents to read.
  void Hash(const std::string& dirPath, const ListedEntry& listed, ListingEntry& entry) {
    if (!HasContents(listed)) return;
    if (!buffer_) buffer_ = std::make_unique<char[]>(kContentReadSize);
    const std::string path = dirPath + listed.Name;
    const HashedContents hashed = HashContents(
        inner_, path, listed.Length, listed.Content, S_.Options.FollowLinks,
        [this] {
          Yield(S_);
          return !S_.StopRequested;
        },
        buffer_.get(), hashed_);
    Record(path, hashed, entry);
  }

  // Puts dir in line to be written, its files queued for the hashers.
  void Pend(const std::string& dirPath, const Listing& listing, ListingDirectory dir) {
    auto pending = std::make_unique<PendingDirectory>();
    pending->Dir = std::move(dir);
    for (size_t k = 0; k < listing.Entries.size(); ++k) {
      const ListedEntry& listed = listing.Entries[k];
      if (!HasContents(listed)) continue;
      pending->Files.push_back({k, dirPath + listed.Name, listed.Length, listed.Content, {}});
    }
    pendingEntries_ += pending->Dir.Entries.size();
    hashers_->Add(*pending);
    pending_.push_back(std::move(pending));
  }

  // Writes the directories in line whose files are hashed, in the order listed: all of them
  // when all is set or too many entries wait, waiting for their hashing, or those at the
  // front that are ready.
  void WritePending(bool all) {
    while (!pending_.empty()) {
      PendingDirectory& front = *pending_.front();
      if (!hashers_->Done(front)) {
        if (!all && pendingEntries_ <= kMostEntriesPending) return;
        const bool goOn = hashers_->WaitFor(front, [this] {
          YieldWhileWaiting(S_);
          return !S_.StopRequested;
        });
        if (!goOn) return;
      }
      for (const PendingDirectory::File& file : front.Files)
        Record(file.Path, file.Hashed, front.Dir.Entries[file.Entry]);
      Write(front.Dir);
      pendingEntries_ -= front.Dir.Entries.size();
      pending_.pop_front();
    }
  }

  // What hashing found, in the entry, and said as a problem of the run where the contents
  // could not be read.
  void Record(const std::string& path, const HashedContents& hashed, ListingEntry& entry) {
    if (hashed.Found == HashedContents::Verdict::Hashed) {
      entry.Hashed = true;
      entry.Digest = hashed.Digest;
    } else if (hashed.Found == HashedContents::Verdict::NotRead) {
      entry.Hashed = true;
      entry.HashError = hashed.Failure;
      if (hashed.Failure == kChangedWhileRead) {
        NoteReadProblem(S_, path, kChangedReason);
      } else {
        NoteReadProblem(S_, path, hashed.Failure);
      }
    }
  }

  Session& S_;
  FileSystem& inner_;
  ListingWriter& writer_;
  const std::string root_;
  const std::string name_;
  ListingProgress* progress_;
  const OwnFile* own_;
  uint64_t written_ = 0;
  std::unordered_map<DirIdentity, uint64_t, IdentityHash> numbers_;
  std::unique_ptr<char[]> buffer_;  // for the reads of contents hashed on the scan's thread
  std::atomic<int64_t> hashed_{0};
  // The directories listed and not yet written, in order, and the entries they hold; the
  // hashers go before them.
  std::deque<std::unique_ptr<PendingDirectory>> pending_;
  size_t pendingEntries_ = 0;
  std::unique_ptr<Hashers> hashers_;
  int lastFd_ = -1;  // the directory opened last, at lastPath_
  std::string lastPath_;
};

std::string AbsoluteRoot(const std::string& root) {
  char* real = realpath(root.c_str(), nullptr);
  if (!real) return root;
  std::string absolute = real;
  std::free(real);
  return absolute;
}

std::string HostName() {
  char host[HOST_NAME_MAX + 1] = {};
  if (gethostname(host, sizeof host - 1) != 0) return {};
  return host;
}

std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

bool Save(Session& S, const std::string& RootAsGiven, ListingWriter& Writer,
          const std::string& OutputName, ListingProgress* Progress, const OwnFile* own) {
  TreeState& tree = S.Tree[0];
  tree.EmptyTables();
  ListingHeader header{.Root = RootAsGiven,
                       .AbsoluteRoot = AbsoluteRoot(RootAsGiven),
                       .Host = HostName(),
                       .Time = UtcNow(),
                       .FollowLinks = S.Options.FollowLinks,
                       .Excludes = S.Options.ExcludePatterns.Lines(),
                       .Contents = S.Options.CompareContents};
  Writer.WriteHeader(header);
  RecordingFileSystem recorder(S, Writer, tree.RootPath, OutputName, Progress, own);
  tree.Source = &recorder;
  S.RunActive = true;
  S.StopRequested = false;
  recorder.NewRun({tree.RootPath});
  try {
    BuildDirTable(S, tree);
    if (!S.StopRequested && !S.Result.RunFailure) recorder.Finish();
  } catch (const std::bad_alloc&) {
    tree.EmptyTables();
    FailRun(S, tree.RootPath, ENOMEM);
  }
  tree.Source = nullptr;
  tree.EmptyTables();
  S.RunActive = false;
  if (S.StopRequested || S.Result.RunFailure) return false;
  Writer.Finish();
  if (Writer.Error() != 0) {
    FailRun(S, OutputName, Writer.Error());
    return false;
  }
  return true;
}

}  // namespace

bool SaveListing(Session& S, const std::string& RootAsGiven, ListingWriter& Writer,
                 const std::string& OutputName, ListingProgress* Progress) {
  return Save(S, RootAsGiven, Writer, OutputName, Progress, nullptr);
}

bool SaveListingFile(Session& S, const std::string& RootAsGiven, const std::string& Destination,
                     const OutputWatch& watch, OutputFailure& Failure, ListingProgress* Progress) {
  Failure = {};
  std::string temporary = Destination + ".XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    Failure = {"Cannot create", temporary, errno};
    return false;
  }
  if (watch.TemporaryFile) watch.TemporaryFile(temporary);
  OwnFile own{.Name = temporary.substr(temporary.rfind('/') + 1)};
  struct stat st {};
  const bool known = fstat(fd, &st) == 0;
  own.Device = st.st_dev;
  own.Inode = st.st_ino;
  bool whole;
  {
    ListingWriter writer(fd);
    whole = Save(S, RootAsGiven, writer, Destination, Progress, known ? &own : nullptr);
  }
  // A file system that writes back late (NFS, a full disk with delayed allocation) says so
  // only here.
  if (whole && fsync(fd) != 0) {
    Failure = {"Cannot write the listing to", Destination, errno};
    whole = false;
  }
  if (close(fd) != 0 && whole) {
    Failure = {"Cannot write the listing to", Destination, errno};
    whole = false;
  }
  if (whole && rename(temporary.c_str(), Destination.c_str()) != 0) {
    Failure = {"Cannot rename " + QuoteName(temporary) + " to", Destination, errno};
    whole = false;
  }
  if (!whole) unlink(temporary.c_str());
  if (watch.TemporaryFile) watch.TemporaryFile({});
  return whole;
}

}  // namespace vantrel
