#include "DirectoryEntries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "WorkerThread.h"

namespace vantrel {
namespace {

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

// Whether an entry's kind is settled by the listing's type alone, so that the exclusions can
// be applied before it is examined: a directory, a plain file, and a link taken as a file.
bool KindFromType(unsigned char type, const ListRequest& request) {
  return type == DT_DIR || Plain(type) || (type == DT_LNK && !request.FollowLinks);
}

}  // namespace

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
    const bool directory =
        known == KindKnown::Examined ? entry.Kind == EntryKind::Directory : types[k] == DT_DIR;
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

}  // namespace vantrel
