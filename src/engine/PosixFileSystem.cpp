#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "FileSystem.h"

namespace vantrel {
namespace {

constexpr int kOpenDir = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr int kWalkDir = O_PATH | O_DIRECTORY | O_CLOEXEC;

// Opens a directory by a path of any length: a path the kernel would refuse as too long is
// walked in pieces shorter than PATH_MAX, each opened relative to the one before.
int OpenDirectory(const std::string& path) {
  if (path.size() < PATH_MAX) return open(path.c_str(), kOpenDir);
  int fd = path[0] == '/' ? open("/", kWalkDir) : AT_FDCWD;
  size_t start = path[0] == '/' ? 1 : 0;
  while (start < path.size()) {
    size_t end = path.size();
    if (end - start >= PATH_MAX - 1) {
      end = path.rfind('/', start + PATH_MAX - 2);
      if (end == std::string::npos || end <= start) {
        if (fd != AT_FDCWD) close(fd);
        errno = ENAMETOOLONG;
        return -1;
      }
    }
    std::string piece = path.substr(start, end - start);
    bool last = end >= path.size() || path.find_first_not_of('/', end) == std::string::npos;
    int next = openat(fd, piece.c_str(), last ? kOpenDir : kWalkDir);
    int error = errno;
    if (fd != AT_FDCWD) close(fd);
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

bool Plain(unsigned char type) {
  return type == DT_REG || type == DT_FIFO || type == DT_CHR || type == DT_BLK ||
         type == DT_SOCK;
}

// Fills in the kind (and the length when asked) of one entry of the open directory dirFd.
// Links are followed; a link that leads nowhere is a file with the link's own length.
void Examine(int dirFd, unsigned char type, ListDetail detail, ListedEntry& entry) {
  if (type == DT_DIR) {
    entry.Kind = EntryKind::Directory;
    return;
  }
  if (Plain(type) && detail == ListDetail::KindsOnly) {
    entry.Kind = EntryKind::File;
    return;
  }
  struct stat st;
  if (fstatat(dirFd, entry.Name.c_str(), &st, 0) != 0 &&
      fstatat(dirFd, entry.Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    entry.Kind = EntryKind::Unknown;
    entry.Error = errno;
    return;
  }
  entry.Kind = S_ISDIR(st.st_mode) ? EntryKind::Directory : EntryKind::File;
  if (entry.Kind == EntryKind::File) entry.Length = st.st_size;
}

}  // namespace

std::string ErrorText(int error) {
  char buffer[256];
  return strerror_r(error, buffer, sizeof buffer);
}

Listing PosixFileSystem::List(const std::string& dirPath, ListDetail detail) {
  Listing listing;
  int fd = OpenDirectory(dirPath);
  if (fd < 0) {
    listing.Error = errno;
    return listing;
  }
  // Only the tree scan needs to know which directory this is, to notice a link loop.
  struct stat st;
  if (detail != ListDetail::FileLengths && fstat(fd, &st) == 0) {
    listing.Identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  }
  // The directory is read with getdents64 straight into a buffer of our own: a stream from
  // fdopendir costs two more system calls per directory and a smaller buffer.
  alignas(8) static thread_local char buffer[64 * 1024];
  for (;;) {
    long got = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      // A listing cut short is not a listing: nothing of it is used.
      listing.Error = errno;
      listing.Entries.clear();
      break;
    }
    for (long offset = 0; offset < got;) {
      auto* found = reinterpret_cast<struct dirent64*>(buffer + offset);
      offset += found->d_reclen;
      ListedEntry& entry = listing.Entries.emplace_back();
      entry.Name = found->d_name;
      Examine(fd, found->d_type, detail, entry);
    }
  }
  close(fd);
  return listing;
}

}  // namespace vantrel
