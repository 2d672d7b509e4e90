#include "WorkDirectory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "FileSystem.h"

namespace vantrel {
namespace {

constexpr const char* kPrefix = "vantrel";
constexpr const char* kLockFile = "lock";
constexpr int kWorkFileFlags = O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;

bool IsWorkDirName(const char* name) {
  const size_t prefix = std::strlen(kPrefix);
  if (std::strncmp(name, kPrefix, prefix) != 0 || name[prefix] == '\0') return false;
  for (const char* c = name + prefix; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
  }
  return true;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the directory name of parent if it is still the directory open as dir.
int RemoveDirectoryNamed(int parent, const std::string& name, int dir) {
  struct stat named, open;
  if (fstatat(parent, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (fstat(dir, &open) != 0) return errno;
  if (!SameFile(named, open)) return ENOENT;
  return unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

// A work directory that an earlier run left: the user's own and private, with a lock file
// that holds an id (written once its owner held the lock) and that nobody holds locked. A
// directory whose lock file is still empty is one being made this moment, and is left.
void RemoveIfLeft(int parent, const char* name) {
  const int dir = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return;
  struct stat st;
  const int lock = fstat(dir, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 077) == 0
                       ? openat(dir, kLockFile, O_RDWR | O_NONBLOCK | kWorkFileFlags)
                       : -1;
  struct stat lockSt;
  if (lock >= 0 && flock(lock, LOCK_EX | LOCK_NB) == 0 && fstat(lock, &lockSt) == 0 &&
      S_ISREG(lockSt.st_mode) && lockSt.st_uid == geteuid() && lockSt.st_size > 0) {
    for (const char* file : kWorkFiles)
      unlinkat(dir, file, 0);
    RemoveDirectoryNamed(parent, name, dir);
  }
  if (lock >= 0) close(lock);
  close(dir);
}

void RemoveLeftWorkDirs(int parent) {
  const int listed = dup(parent);
  DIR* list = listed >= 0 ? fdopendir(listed) : nullptr;
  if (!list) {
    if (listed >= 0) close(listed);
    return;
  }
  while (const dirent* entry = readdir(list)) {
    if (IsWorkDirName(entry->d_name)) RemoveIfLeft(parent, entry->d_name);
  }
  closedir(list);
}

// Marks the new directory dir as in use: its lock file, locked, with the process's id.
int LockNewDirectory(int dir, int& lock) {
  lock = openat(dir, kLockFile, O_RDWR | O_CREAT | O_EXCL | kWorkFileFlags, 0600);
  if (lock < 0) return errno;
  int locked;
  do {
    // Another run may hold it for a moment while it judges whether the directory was left.
    locked = flock(lock, LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) return errno;
  const std::string id = std::to_string(getpid()) + "\n";
  if (write(lock, id.data(), id.size()) != static_cast<ssize_t>(id.size())) {
    return errno != 0 ? errno : EIO;
  }
  return 0;
}

}  // namespace

std::string WorkDirectory::Create(const std::string& tempDir) {
  Close();
  std::string prefix = tempDir;
  while (prefix.size() > 1 && prefix.back() == '/')
    prefix.pop_back();
  prefix += "/";
  prefix += kPrefix;
  auto failure = [&](const std::string& path, int error) {
    Close();
    return "Cannot create the work directory " + path + ": " + ErrorText(error);
  };
  parent_ = open(tempDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent_ < 0) return failure(prefix + "1", errno);
  RemoveLeftWorkDirs(parent_);
  // mkdir fails with EEXIST for an entry of any kind, a dangling link included, so that
  // alone decides whether a number is taken. The mode keeps the results private.
  for (int32_t number = 1; number > 0; ++number) {
    const std::string name = kPrefix + std::to_string(number);
    const std::string path = prefix + std::to_string(number);
    if (mkdirat(parent_, name.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return failure(path, errno);
    }
    name_ = name;
    path_ = path;
    // Whoever may rename entries of the temporary directory could have put another entry
    // under the name by now: only the user's own directory is taken.
    dir_ = openat(parent_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (dir_ < 0 || fstat(dir_, &st) != 0 || st.st_uid != geteuid()) {
      const int error = dir_ < 0 ? errno : EEXIST;
      if (dir_ >= 0) close(dir_);
      dir_ = -1;
      return failure(path, error);
    }
    // A umask that takes the owner's own bits would leave a directory the run cannot use.
    const int error = fchmod(dir_, 0700) == 0 ? LockNewDirectory(dir_, lock_) : errno;
    if (error != 0) {
      RemoveEntries();
      return failure(path, error);
    }
    return {};
  }
  return "Cannot create a work directory under " + tempDir + ": every number is taken";
}

int WorkDirectory::Open(const std::string& name, int flags) const {
  if (dir_ < 0) {
    errno = ENOENT;
    return -1;
  }
  int fd;
  do {
    fd = openat(dir_, name.c_str(), flags | kWorkFileFlags, 0600);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

std::FILE* WorkDirectory::OpenStream(const std::string& name, const char* mode) const {
  int flags = O_RDONLY;
  if (mode[0] == 'w') flags = O_WRONLY | O_CREAT | O_TRUNC;
  if (mode[0] == 'a') flags = O_WRONLY | O_CREAT | O_APPEND;
  const int fd = Open(name, flags);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, mode);
  if (!file) {
    const int error = errno;
    close(fd);
    errno = error;
  }
  return file;
}

bool WorkDirectory::Delete(const std::string& name) const {
  if (dir_ < 0) return true;
  return unlinkat(dir_, name.c_str(), 0) == 0 || errno == ENOENT;
}

std::string WorkDirectory::RemoveEntries() const {
  if (dir_ < 0) return {};
  for (const char* name : kWorkFiles) {
    if (!Delete(name)) return "Cannot delete " + PathOf(name) + ": " + ErrorText(errno);
  }
  if (const int error = RemoveDirectoryNamed(parent_, name_, dir_)) {
    return "Cannot remove the work directory " + path_ + ": " + ErrorText(error);
  }
  return {};
}

void WorkDirectory::Close() {
  for (int* fd : {&lock_, &dir_, &parent_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

}  // namespace vantrel
