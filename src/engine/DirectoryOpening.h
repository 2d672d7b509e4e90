// Opening directories and files by paths of any length, from roots held open for a run.
#pragma once

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FileSystem.h"

namespace vantrel {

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

int OpenDirectory(const Start& from, const std::string& path, int flags = kOpenDir);

int OpenFileBelow(const Start& from, const std::string& path, int flags);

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
        anchor =
            Add(start, place.Parent, OpenDirectory(start, dirPath.substr(0, parentEnd), kWalkDir));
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

}  // namespace vantrel
