#include <fcntl.h>
#include <limits.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "DirectoryEntries.h"
#include "DirectoryOpening.h"
#include "FileSystem.h"

namespace vantrel {
namespace {

std::atomic<uint64_t> runsBegun{0};

FileStamp StampOf(const struct stat& st) {
  return {.Device = static_cast<uint64_t>(st.st_dev),
          .Inode = static_cast<uint64_t>(st.st_ino),
          .Length = static_cast<int64_t>(st.st_size),
          .Modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
          .Allocated = static_cast<int64_t>(st.st_blocks) * 512,
          .Regular = S_ISREG(st.st_mode)};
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
