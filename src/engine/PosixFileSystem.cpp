#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "FileSystem.h"
#include "WorkerThread.h"

namespace vantrel {
namespace {

constexpr int kOpenDir = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr int kWalkDir = O_PATH | O_DIRECTORY | O_CLOEXEC;

// Where the opening of a path begins: at a root held open for the run, whose path the path
// begins with, or at the path itself.
struct Start {
  int fd = AT_FDCWD;  // the held root, or AT_FDCWD
  size_t skip = 0;    // the length of the held root's path
  // The run the roots were held for: a directory kept open for one run may since have been
  // moved away, so it never stands for the same path in another.
  uint64_t run = 0;
};

std::atomic<uint64_t> runsBegun{0};

// Opens a directory by a path of any length, from start: a path the kernel would refuse as
// too long is walked in pieces shorter than PATH_MAX, each opened relative to the one before.
int OpenDirectory(const Start& from, const std::string& path, int flags = kOpenDir) {
  const size_t rest = path.size() - from.skip;
  if (rest == 0) return openat(from.fd, ".", flags);
  if (rest < PATH_MAX) return openat(from.fd, path.c_str() + from.skip, flags);
  int fd = from.fd;
  size_t start = from.skip;
  if (fd == AT_FDCWD && path[0] == '/') {
    fd = open("/", kWalkDir);
    start = 1;
  }
  // The descriptors opened on the way are closed; the one begun with belongs to the caller.
  auto release = [&](int open) {
    if (open != AT_FDCWD && open != from.fd) close(open);
  };
  while (start < path.size()) {
    size_t end = path.size();
    if (end - start >= PATH_MAX - 1) {
      end = path.rfind('/', start + PATH_MAX - 2);
      if (end == std::string::npos || end <= start) {
        release(fd);
        errno = ENAMETOOLONG;
        return -1;
      }
    }
    std::string piece = path.substr(start, end - start);
    bool last = end >= path.size() || path.find_first_not_of('/', end) == std::string::npos;
    int next = openat(fd, piece.c_str(), last ? flags : kWalkDir);
    int error = errno;
    release(fd);
    if (next < 0) {
      errno = error;
      return -1;
    }
    fd = next;
    if (last) return fd;
    start = end + 1;
  }
  return fd;
}

// Directories with paths too long to open at once, kept open after they were listed so that
// their subdirectories can be opened relative to them instead of walking their whole paths
// from the top again: in a deep chain of directories each new directory is one step below
// the last. They are known by their places in their trees, never compared as paths. Per
// thread, for the threads that read ahead.
// They are dropped when a run begins: a directory kept open stands for the one that was at
// its path then, which may have been moved away since.
class Anchors {
 public:
  ~Anchors() { CloseAll(); }

  // Opens dirPath for listing: relative to its parent's anchor when the parent has one, or
  // from start. A directory of a long path whose parent has no anchor gets its parent
  // opened and kept first.
  int Open(const Start& start, const std::string& dirPath, DirPlace place) {
    if (start.run != run_) {
      CloseAll();
      run_ = start.run;
    }
    const size_t parentEnd = ParentEnd(dirPath);
    if (place.Parent != 0 && parentEnd != std::string::npos && parentEnd > start.skip) {
      const std::string name = dirPath.substr(parentEnd, dirPath.size() - parentEnd - 1);
      Anchor* anchor = Find(start, place.Parent);
      if (!anchor && dirPath.size() - start.skip >= PATH_MAX) {
        anchor = Add(start, place.Parent,
                     OpenDirectory(start, dirPath.substr(0, parentEnd), kWalkDir));
      }
      if (anchor && name.size() <= NAME_MAX) return openat(anchor->fd, name.c_str(), kOpenDir);
    }
    return OpenDirectory(start, dirPath);
  }

  // After dirPath was listed through fd: a directory of a long path keeps fd open as its
  // anchor, for its subdirectories. True when it took fd.
  bool Keep(const Start& start, const std::string& dirPath, DirPlace place, int fd) {
    if (place.Index == 0 || dirPath.size() - start.skip < PATH_MAX - NAME_MAX - 1) return false;
    return Add(start, place.Index, fd) != nullptr;
  }

 private:
  struct Anchor {
    int64_t place = 0;
    int fd = -1;
    uint64_t used = 0;
    int start = AT_FDCWD;  // the held root it was opened from
  };

  // Where the last name of a directory path ending in "/" begins.
  static size_t ParentEnd(const std::string& dirPath) {
    if (dirPath.size() < 2 || dirPath.back() != '/') return std::string::npos;
    const size_t slash = dirPath.rfind('/', dirPath.size() - 2);
    return slash == std::string::npos ? slash : slash + 1;
  }

  Anchor* Find(const Start& start, int64_t place) {
    for (Anchor& anchor : anchors_) {
      if (anchor.fd >= 0 && anchor.start == start.fd && anchor.place == place) {
        anchor.used = ++clock_;
        return &anchor;
      }
    }
    return nullptr;
  }

  // Keeps fd as the anchor of place, in the place of the one used longest ago.
  Anchor* Add(const Start& start, int64_t place, int fd) {
    if (fd < 0) return nullptr;
    Anchor* oldest = &anchors_[0];
    for (Anchor& anchor : anchors_) {
      if (anchor.used < oldest->used) oldest = &anchor;
    }
    if (oldest->fd >= 0) close(oldest->fd);
    *oldest = {place, fd, ++clock_, start.fd};
    return oldest;
  }

  void CloseAll() {
    for (Anchor& anchor : anchors_) {
      if (anchor.fd >= 0) close(anchor.fd);
      anchor = {};
    }
  }

  std::array<Anchor, 8> anchors_;
  uint64_t clock_ = 0;
  uint64_t run_ = 0;
};

bool Plain(unsigned char type) {
  return type == DT_REG || type == DT_FIFO || type == DT_CHR || type == DT_BLK || type == DT_SOCK;
}

// Whether a followed link failed because it leads nowhere: to nothing, through a file, or
// round a loop of links. Any other failure means that something is there but cannot be
// examined.
bool LeadsNowhere(int error) {
  return error == ENOENT || error == ENOTDIR || error == ELOOP;
}

ContentKind ContentOfType(unsigned char type) {
  if (type == DT_REG) return ContentKind::Bytes;
  return type == DT_LNK ? ContentKind::LinkText : ContentKind::None;
}

ContentKind ContentOfMode(mode_t mode) {
  if (S_ISREG(mode)) return ContentKind::Bytes;
  return S_ISLNK(mode) ? ContentKind::LinkText : ContentKind::None;
}

// Fills in the kind (and the length when asked) of one entry of the open directory dirFd.
// A link that leads nowhere is a file with the link's own length; when links are not
// followed, every link is. A followed link whose target is there but cannot be examined (a
// directory on the way that may not be searched, a failing disk) is not read.
void Examine(int dirFd, unsigned char type, const ListRequest& request, ListedEntry& entry) {
  if (type == DT_DIR) {
    entry.Kind = EntryKind::Directory;
    return;
  }
  bool link = type == DT_LNK;
  bool file = Plain(type) || (link && !request.FollowLinks);
  if (!request.Lengths && !request.Times && file) {
    entry.Kind = EntryKind::File;
    entry.Content = ContentOfType(type);
    return;
  }
  struct stat st;
  bool found = request.FollowLinks && fstatat(dirFd, entry.Name.c_str(), &st, 0) == 0;
  if (!found && (!request.FollowLinks || LeadsNowhere(errno))) {
    found = fstatat(dirFd, entry.Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  }
  if (!found) {
    // The listing's type still tells a file from a directory when only the length is lost.
    entry.Kind = file ? EntryKind::File : EntryKind::Unknown;
    entry.Error = errno;
    return;
  }
  entry.Kind = S_ISDIR(st.st_mode) ? EntryKind::Directory : EntryKind::File;
  if (entry.Kind == EntryKind::File) {
    entry.Length = st.st_size;
    entry.Content = ContentOfMode(st.st_mode);
    if (request.Times) entry.Time = MakeModificationTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  }
}

// Entries examined by one thread; below twice this a directory is examined by its reader
// alone, since starting a thread costs about as much as a few hundred lengths.
constexpr size_t kExamineShare = 512;

// Helper threads examining entries at this moment, in the whole process. Several readers may
// share out large directories at once (up to 16 on a slow mount); past one helper per core
// more threads only wait for the same disk, so a reader then examines the rest itself.
std::atomic<int> helpersRunning{0};

bool TakeHelper() {
  static const int limit = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  if (helpersRunning.fetch_add(1, std::memory_order_relaxed) < limit) return true;
  helpersRunning.fetch_sub(1, std::memory_order_relaxed);
  return false;
}

// Examines entries [first, last) of a listing.
void ExamineRange(int dirFd, const std::vector<unsigned char>& types, const ListRequest& request,
                  std::vector<ListedEntry>& entries, size_t first, size_t last) {
  for (size_t k = first; k < last; ++k)
    Examine(dirFd, types[k], request, entries[k]);
}

// Examines every entry of a listing, sharing a large one out among up to helpers more threads.
// Each entry is examined exactly as on one thread; only the order of the queries differs.
void ExamineAll(int dirFd, const std::vector<unsigned char>& types, const ListRequest& request,
                std::vector<ListedEntry>& entries, int helpers) {
  const size_t count = entries.size();
  size_t shares = std::min(count / kExamineShare, static_cast<size_t>(helpers) + 1);
  // The listing's types suffice.
  if (!request.Lengths && !request.Times && !request.FollowLinks) shares = 1;
  if (shares <= 1) {
    ExamineRange(dirFd, types, request, entries, 0, count);
    return;
  }
  const size_t share = (count + shares - 1) / shares;
  std::vector<WorkerThread> threads(shares - 1);
  size_t mine = 0;
  for (size_t first = share, k = 0; first < count; first += share, ++k) {
    const size_t last = std::min(count, first + share);
    if (!TakeHelper()) {
      mine = first;
      break;
    }
    const bool started = threads[k].Start([&, first, last] {
      ExamineRange(dirFd, types, request, entries, first, last);
      helpersRunning.fetch_sub(1, std::memory_order_relaxed);
    });
    if (!started) {
      // No thread to be had: this one does the rest.
      helpersRunning.fetch_sub(1, std::memory_order_relaxed);
      mine = first;
      break;
    }
  }
  ExamineRange(dirFd, types, request, entries, 0, share);
  if (mine != 0) ExamineRange(dirFd, types, request, entries, mine, count);
  for (WorkerThread& thread : threads)
    thread.Join();
}

// Whether an entry's kind is settled by the listing's type alone, so that the exclusions can
// be applied before it is examined: a directory, a plain file, and a link taken as a file.
bool KindFromType(unsigned char type, const ListRequest& request) {
  return type == DT_DIR || Plain(type) || (type == DT_LNK && !request.FollowLinks);
}

enum class KindKnown { Unexamined, Examined };

// Takes the entries the request's patterns exclude out of a listing, with their types, and
// counts them. Before the entries are examined only those whose kind the type settles are
// matched, so that no excluded entry of them is ever examined; the others are matched once
// examined, by the kind found.
void LeaveOutExcluded(const std::string& dirPath, const ListRequest& request, Listing& listing,
                      std::vector<unsigned char>& types, KindKnown known) {
  if (!request.Exclude) return;
  listing.Filtered = true;
  std::vector<ListedEntry>& entries = listing.Entries;
  auto matchedNow = [&](size_t k) {
    return KindFromType(types[k], request) == (known == KindKnown::Unexamined);
  };
  size_t k = 0;
  while (k < entries.size() && !matchedNow(k))
    ++k;
  size_t kept = k;
  for (; k < entries.size(); ++k) {
    ListedEntry& entry = entries[k];
    const bool matched = matchedNow(k);
    const bool dots = entry.Name == "." || entry.Name == "..";
    const bool directory = known == KindKnown::Examined ? entry.Kind == EntryKind::Directory
                                                        : types[k] == DT_DIR;
    if (matched && !dots && RequestExcludes(request, dirPath, entry.Name, directory)) {
      ++(directory ? listing.ExcludedDirectories : listing.ExcludedFiles);
      continue;
    }
    if (kept != k) {
      entries[kept] = std::move(entry);
      types[kept] = types[k];
    }
    ++kept;
  }
  entries.resize(kept);
  types.resize(kept);
}

// Puts the files of a listing in the form the scan keeps them, leaving the directories, with
// their places among all the names. A listing with an entry of unknown kind, which is both a
// file and a directory to the scan, is left as it is: that is rare, and the scan takes it
// as ever.
void PutFilesInKeptForm(const ListRequest& request, Listing& listing) {
  std::vector<ListedEntry>& entries = listing.Entries;
  if (std::any_of(entries.begin(), entries.end(),
                  [](const ListedEntry& entry) { return entry.Kind == EntryKind::Unknown; })) {
    return;
  }
  listing.FilesKept = true;
  listing.Files.KeepTimes(request.Times);
  listing.Listed = static_cast<uint32_t>(entries.size());
  // The block is made at its final size, so that a huge directory's is never moved while
  // its listing is still held.
  size_t bytes = 0;
  for (const ListedEntry& entry : entries) {
    if (entry.Kind != EntryKind::File) continue;
    bytes += FileBlock::Bytes(entry.Name, entry.Length, entry.Error != 0, entry.Error,
                              entry.Content, request.Times);
  }
  listing.Files.Reserve(bytes);
  size_t kept = 0;
  for (size_t k = 0; k < entries.size(); ++k) {
    ListedEntry& entry = entries[k];
    if (entry.Kind == EntryKind::File) {
      listing.Files.Add(entry.Name, entry.Length, entry.Error != 0, entry.Error, entry.Content,
                        entry.Time);
      continue;
    }
    if (kept != k) entries[kept] = std::move(entry);
    ++kept;
    listing.Positions.push_back(static_cast<uint32_t>(k));
  }
  entries.resize(kept);
}

// A directory with more names than this is read twice: once to count them, then into
// entries made once at their final place, instead of moved at every doubling with the old
// and the new storage held at once.
constexpr size_t kHugeListing = size_t{64} * 1024;

// Closes a descriptor however its scope is left.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Leaves the descriptor open, to someone else.
  void Release() { fd_ = -1; }

 private:
  int fd_;
};

FileStamp StampOf(const struct stat& st) {
  return {.Device = static_cast<uint64_t>(st.st_dev),
          .Inode = static_cast<uint64_t>(st.st_ino),
          .Length = static_cast<int64_t>(st.st_size),
          .Modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
          .Allocated = static_cast<int64_t>(st.st_blocks) * 512,
          .Regular = S_ISREG(st.st_mode)};
}

// Opens a file (not a directory) by a path of any length, from start.
int OpenFileBelow(const Start& from, const std::string& path, int flags) {
  if (path.size() - from.skip < PATH_MAX) return openat(from.fd, path.c_str() + from.skip, flags);
  const size_t nameAt = path.rfind('/') + 1;
  const Descriptor dir(OpenDirectory(from, path.substr(0, nameAt), kWalkDir));
  if (dir.get() < 0) return -1;
  return openat(dir.get(), path.c_str() + nameAt, flags);
}

}  // namespace

// The roots of the run, each opened once when it begins, so that everything below a root is
// read from the directory that was there then: a root moved away and replaced during the run
// (a snapshot rotated, say) is not read in its place.
class HeldRoots {
 public:
  explicit HeldRoots(const std::vector<std::string>& roots) : run_(++runsBegun) {
    for (const std::string& root : roots) {
      const int fd = OpenDirectory({}, root, kWalkDir);
      if (fd >= 0) roots_.push_back({root, fd});
    }
  }
  ~HeldRoots() {
    for (const Root& root : roots_)
      close(root.fd);
  }
  HeldRoots(const HeldRoots&) = delete;
  HeldRoots& operator=(const HeldRoots&) = delete;

  // The run they were opened for, a number no other run of the process has.
  uint64_t Run() const { return run_; }

  // Where opening path begins: the held root with the longest path that path begins with.
  Start For(const std::string& path) const {
    Start start{.run = run_};
    for (const Root& root : roots_) {
      if (root.path.size() >= start.skip && path.compare(0, root.path.size(), root.path) == 0) {
        start = {root.fd, root.path.size(), run_};
      }
    }
    return start;
  }

 private:
  struct Root {
    std::string path;  // ending in "/"
    int fd;
  };
  const uint64_t run_;
  std::vector<Root> roots_;
};

std::string ErrorText(int error) {
  char buffer[256];
  return strerror_r(error, buffer, sizeof buffer);
}

std::string RecordedErrorText(int error) {
  static const locale_t plain = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  if (plain == static_cast<locale_t>(nullptr)) return ErrorText(error);
  return strerror_l(error, plain);
}

std::string MessageReason(const ReadProblem& problem) {
  if (problem.Error == 0) return problem.Reason;
  return problem.Recorded.empty() ? ErrorText(problem.Error)
                                  : ErrorText(problem.Error) + " (" + problem.Recorded + ")";
}

PosixFileSystem::PosixFileSystem(int helpers) : helpers_(helpers) {}

PosixFileSystem::~PosixFileSystem() = default;

void PosixFileSystem::NewRun(const std::vector<std::string>& roots) {
  auto held = std::make_shared<const HeldRoots>(roots);
  {
    std::lock_guard lock(rootsLock_);
    rootsRun_.store(held->Run(), std::memory_order_release);
    roots_ = std::move(held);
  }
  // A thread still listing for the run before keeps its roots open until it is done.
}

const HeldRoots* PosixFileSystem::Roots() {
  // Taken once per run and thread rather than under the lock at every file: threads that
  // compare contents open thousands of files a second each. The run's number tells roots
  // apart across file systems too, so a new file system at an old one's address cannot be
  // mistaken for it.
  struct Taken {
    uint64_t run = 0;
    std::shared_ptr<const HeldRoots> roots;
  };
  static thread_local Taken taken;
  if (taken.run != rootsRun_.load(std::memory_order_acquire)) {
    std::lock_guard lock(rootsLock_);
    taken = {rootsRun_.load(std::memory_order_relaxed), roots_};
  }
  return taken.roots.get();
}

OpenedContents PosixFileSystem::OpenContents(const std::string& path,
                                             const ContentRequest& request) {
  OpenedContents opened;
  const HeldRoots* roots = Roots();
  // Without blocking, so that a FIFO put in a file's place since its listing is not waited
  // for; a regular file reads as it would otherwise.
  const int flags =
      O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (request.FollowLinks ? 0 : O_NOFOLLOW);
  const int fd = OpenFileBelow(roots ? roots->For(path) : Start{}, path, flags);
  if (fd < 0) {
    // Not followed, a link where a file was listed is no longer that file.
    if (errno == ELOOP && !request.FollowLinks) {
      opened.Stamp.Regular = false;
    } else {
      opened.Error = errno;
    }
    return opened;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    opened.Error = errno;
    close(fd);
    return opened;
  }
  opened.Stamp = StampOf(st);
  if (!opened.Stamp.Regular) {
    close(fd);
    return opened;
  }
  if (request.Sequential) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  opened.Handle = fd;
  return opened;
}

int64_t PosixFileSystem::ReadContents(int handle, int64_t offset, char* into, size_t size) {
  for (;;) {
    const ssize_t got = pread(handle, into, size, static_cast<off_t>(offset));
    if (got >= 0 || errno != EINTR) return got;
  }
}

int64_t PosixFileSystem::DataFrom(int handle, int64_t offset) {
  const off_t data = lseek(handle, static_cast<off_t>(offset), SEEK_DATA);
  if (data >= 0) return data;
  return errno == ENXIO ? kNoMoreData : offset;
}

int PosixFileSystem::StampContents(int handle, FileStamp& stamp) {
  struct stat st;
  if (fstat(handle, &st) != 0) return errno;
  stamp = StampOf(st);
  return 0;
}

void PosixFileSystem::CloseContents(int handle) {
  close(handle);
}

int PosixFileSystem::ReadLinkText(const std::string& path, std::string& text) {
  const HeldRoots* roots = Roots();
  const Start from = roots ? roots->For(path) : Start{};
  int dir = from.fd;
  size_t nameAt = from.skip;
  std::unique_ptr<Descriptor> parent;
  if (path.size() - from.skip >= PATH_MAX) {
    nameAt = path.rfind('/') + 1;
    parent = std::make_unique<Descriptor>(OpenDirectory(from, path.substr(0, nameAt), kWalkDir));
    if (parent->get() < 0) return errno;
    dir = parent->get();
  }
  // A target is at most PATH_MAX long on Linux; the room grows for a file system that
  // allows longer ones.
  for (size_t room = 256;; room *= 2) {
    text.resize(room);
    const ssize_t got = readlinkat(dir, path.c_str() + nameAt, text.data(), room);
    if (got < 0) return errno;
    if (static_cast<size_t>(got) < room) {
      text.resize(static_cast<size_t>(got));
      return 0;
    }
  }
}

namespace {

// Reads the names of the open directory Fd into Entries and their types into Types, with
// getdents64 straight into a buffer of our own: a stream from fdopendir costs two more
// system calls per directory and a smaller buffer. A directory of more than Most names is
// counted first, and read again from the start into storage of that size. False, with errno
// set, when the names could not all be read.
bool ReadNames(int fd, std::vector<ListedEntry>& entries, std::vector<unsigned char>& types,
               size_t most) {
  alignas(8) static thread_local char buffer[64 * 1024];
  size_t counted = 0;
  for (;;) {
    const long got = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (long offset = 0; offset < got;) {
      auto* found = reinterpret_cast<struct dirent64*>(buffer + offset);
      offset += found->d_reclen;
      if (counted != 0) {
        ++counted;
        continue;
      }
      entries.emplace_back().Name = found->d_name;
      types.push_back(found->d_type);
      if (entries.size() > most) counted = entries.size();
    }
  }
  if (counted == 0) return true;
  if (lseek(fd, 0, SEEK_SET) != 0) return false;
  std::vector<ListedEntry>().swap(entries);
  types.clear();
  entries.reserve(counted);
  types.reserve(counted);
  return ReadNames(fd, entries, types, SIZE_MAX);
}

}  // namespace

Listing PosixFileSystem::Identify(const std::string& dirPath) {
  Listing identified;
  const Descriptor dir(OpenDirectory({}, dirPath, kWalkDir));
  struct stat st;
  if (dir.get() < 0 || fstat(dir.get(), &st) != 0) {
    identified.Error = errno;
  } else {
    identified.Identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  }
  return identified;
}

Listing PosixFileSystem::List(const std::string& dirPath, const ListRequest& request) {
  return ListAt(dirPath, request, {});
}

Listing PosixFileSystem::ListAt(const std::string& dirPath, const ListRequest& request,
                                DirPlace place) {
  Listing listing;
  std::shared_ptr<const HeldRoots> roots;
  {
    std::lock_guard lock(rootsLock_);
    roots = roots_;
  }
  static thread_local Anchors anchors;
  const Start start = roots ? roots->For(dirPath) : Start{};
  Descriptor dir(anchors.Open(start, dirPath, place));
  const int fd = dir.get();
  if (fd < 0) {
    listing.Error = errno;
    return listing;
  }
  struct stat st;
  if (request.Identity && fstat(fd, &st) == 0) {
    listing.Identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  }
  std::vector<unsigned char> types;
  if (!ReadNames(fd, listing.Entries, types, kHugeListing)) {
    // A listing cut short is not a listing: nothing of it is used.
    listing.Error = errno;
    listing.Entries.clear();
    types.clear();
  }
  LeaveOutExcluded(dirPath, request, listing, types, KindKnown::Unexamined);
  ExamineAll(fd, types, request, listing.Entries, helpers_);
  LeaveOutExcluded(dirPath, request, listing, types, KindKnown::Examined);
  if (request.KeepFiles && listing.Error == 0) PutFilesInKeptForm(request, listing);
  if (listing.Error == 0 && anchors.Keep(start, dirPath, place, fd)) dir.Release();
  return listing;
}

}  // namespace vantrel
