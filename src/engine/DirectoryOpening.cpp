#include "DirectoryOpening.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace vantrel {

// Opens a directory by a path of any length, from start: a path the kernel would refuse as
// too long is walked in pieces shorter than PATH_MAX, each opened relative to the one before.
int OpenDirectory(const Start& from, const std::string& path, int flags) {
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

// Opens a file (not a directory) by a path of any length, from start.
int OpenFileBelow(const Start& from, const std::string& path, int flags) {
  if (path.size() - from.skip < PATH_MAX) return openat(from.fd, path.c_str() + from.skip, flags);
  const size_t nameAt = path.rfind('/') + 1;
  const Descriptor dir(OpenDirectory(from, path.substr(0, nameAt), kWalkDir));
  if (dir.get() < 0) return -1;
  return openat(dir.get(), path.c_str() + nameAt, flags);
}

}  // namespace vantrel
