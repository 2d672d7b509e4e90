#include "OutputFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>

#include "FileSystem.h"

namespace vantrel {
namespace {

constexpr size_t kChunk = size_t{64} * 1024;
constexpr int kMaxLinks = 40;  // as many as the kernel follows in one path
// Leaves room in a file name for the temporary file's dot and suffix.
constexpr size_t kTempNameStem = 200;
constexpr int kCreateAttempts = 100;

OutputFailure Fail(const std::string& action, const std::string& path, int error) {
  return {action, path, error != 0 ? error : EIO};
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t put = write(fd, data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += put;
    size -= static_cast<size_t>(put);
  }
  return 0;
}

// Copies all of in (from its start) to out (from out's position).
OutputFailure Copy(int in, const std::string& source, int out, const std::string& target,
                   const StopCheck& stop) {
  char buffer[kChunk];
  for (off_t at = 0;;) {
    if (stop && stop()) return {"Stopped writing", target, kOutputStopped};
    const ssize_t got = pread(in, buffer, sizeof buffer, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Fail("Cannot read", source, errno);
    if (got == 0) return {};
    if (int error = WriteAll(out, buffer, static_cast<size_t>(got))) {
      return Fail("Cannot write", target, error);
    }
    at += got;
  }
}

// Follows symbolic links from path to the name they finally lead to, which need not exist.
// Fails only on a loop.
bool FollowLinks(std::string& path) {
  for (int hops = 0; hops < kMaxLinks; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof target);
    if (length < 0) return true;
    const std::string next(target, static_cast<size_t>(length));
    if (next.empty() || next[0] == '/') {
      path = next;
    } else {
      const size_t slash = path.rfind('/');
      path = (slash == std::string::npos ? "" : path.substr(0, slash + 1)) + next;
    }
  }
  return false;
}

// The path under which the open file st can be replaced: Destination itself, or where its
// symbolic links lead. False when no such name shows this very file (an unlinked file
// reached through /proc, or one swapped in the meantime).
bool ReplaceablePath(const std::string& Destination, const struct stat& st, std::string& path) {
  struct stat named;
  if (lstat(Destination.c_str(), &named) != 0) return false;
  path = Destination;
  if (S_ISLNK(named.st_mode)) {
    char* real = realpath(Destination.c_str(), nullptr);
    if (!real) return false;
    path = real;
    std::free(real);
    if (stat(path.c_str(), &named) != 0) return false;
  }
  return named.st_dev == st.st_dev && named.st_ino == st.st_ino;
}

// Whether a file carries extended attributes (a POSIX ACL is one) that a new file in its
// place would not get; list is flistxattr or listxattr on it. The security label is not
// counted: a new file gets its own from the system's policy.
template <typename List>
bool CarriesAttributes(List list) {
  std::string names;
  for (;;) {
    const ssize_t size = list(nullptr, 0);
    if (size <= 0) return false;
    names.resize(static_cast<size_t>(size));
    const ssize_t got = list(names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<size_t>(got));
      break;
    }
    if (errno != ERANGE) return false;  // grew in between: asked again
  }
  for (size_t at = 0; at < names.size();) {
    const std::string name = names.c_str() + at;
    if (name != "security.selinux") return true;
    at += name.size() + 1;
  }
  return false;
}

bool CarriesAttributes(int fd) {
  return CarriesAttributes([fd](char* names, size_t size) { return flistxattr(fd, names, size); });
}

bool CarriesAttributes(const std::string& path) {
  return CarriesAttributes(
      [&path](char* names, size_t size) { return listxattr(path.c_str(), names, size); });
}

// Makes a new file beside target, private until it is complete, and says in mode what a new
// file there gets: open(2) applies the umask, or the directory's default ACL, to 0666. Asking
// open() is the one way to learn that without changing the umask of the whole process.
int CreateBeside(const std::string& dir, const std::string& target, std::string& temp,
                 mode_t& mode) {
  const std::string stem =
      (dir == "/" ? "" : dir) + "/." + NameOf(target).substr(0, kTempNameStem) + ".vantrel-";
  constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    temp = stem;
    for (int k = 0; k < 6; ++k)
      temp += kLetters[random() % (sizeof kLetters - 1)];
    const int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out < 0 && errno == EEXIST) continue;
    if (out < 0) return -1;
    struct stat st;
    if (fstat(out, &st) != 0 || fchmod(out, 0600) != 0) {
      const int error = errno;
      close(out);
      unlink(temp.c_str());
      errno = error;
      return -1;
    }
    mode = st.st_mode & 0777;
    return out;
  }
  errno = EEXIST;
  return -1;
}

// After a rename in dir: flushes the directory, so that the new name survives a power loss.
// A directory that cannot be opened for reading, or a file system that keeps no such
// flush, leaves nothing to flush.
int FlushDirectory(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  const int error = fsync(fd) == 0 || errno == EINVAL || errno == EROFS ? 0 : errno;
  close(fd);
  return error;
}

// Gives the new file the old one's permission bits, and its owner and group as far as the
// user may set them. A file that has to stay in the user's own group gets no more group
// access than the old file gave to everybody, so no group gains what it did not have.
OutputFailure TakeOverAttributes(int out, const struct stat* old, mode_t newMode,
                                 const std::string& target) {
  mode_t mode = old ? old->st_mode & 0777 : newMode;
  if (old && fchown(out, old->st_uid, old->st_gid) != 0 &&
      fchown(out, static_cast<uid_t>(-1), old->st_gid) != 0) {
    const mode_t everybody = (mode & 0007) << 3;
    mode = (mode & ~0070) | (mode & 0070 & everybody);
  }
  if (fchmod(out, mode) != 0) return Fail("Cannot write", target, errno);
  return {};
}

// Writes a new file beside target and renames it over target in one step.
OutputFailure Replace(int in, const std::string& source, const std::string& target,
                      const struct stat* old, const OutputWatch& watch) {
  const std::string dir = DirectoryOf(target);
  std::string temp;
  mode_t newMode = 0;
  const int out = CreateBeside(dir, target, temp, newMode);
  if (out < 0) return Fail("Cannot create a file in", dir, errno);
  if (watch.TemporaryFile) watch.TemporaryFile(temp);
  OutputFailure failure = Copy(in, source, out, target, watch.Stop);
  if (!failure.Failed()) failure = TakeOverAttributes(out, old, newMode, target);
  if (!failure.Failed() && fsync(out) != 0) failure = Fail("Cannot write", target, errno);
  if (close(out) != 0 && !failure.Failed()) failure = Fail("Cannot write", target, errno);
  bool renamed = false;
  if (!failure.Failed()) {
    renamed = rename(temp.c_str(), target.c_str()) == 0;
    if (!renamed) failure = Fail("Cannot replace", target, errno);
  }
  if (!renamed) unlink(temp.c_str());
  if (watch.TemporaryFile) watch.TemporaryFile("");
  if (renamed) {
    if (const int error = FlushDirectory(dir)) failure = Fail("Cannot write", dir, error);
  }
  return failure;
}

// Overwrites the open regular file out with source. Room for the new bytes is reserved
// first, so that a full disk is met before any old byte is overwritten. Not stopped half way:
// that would leave neither the old file nor the new one.
OutputFailure WriteInPlace(int in, const std::string& source, off_t size, int out,
                           const std::string& target, const OutputWatch& watch) {
  if (size > 0 && fallocate(out, FALLOC_FL_KEEP_SIZE, 0, size) != 0 &&
      (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
    return Fail("Cannot write", target, errno);
  }
  if (watch.InPlace) watch.InPlace(true);
  OutputFailure failure = Copy(in, source, out, target, {});
  if (!failure.Failed() && ftruncate(out, size) != 0) failure = Fail("Cannot write", target, errno);
  if (!failure.Failed() && fsync(out) != 0) failure = Fail("Cannot write", target, errno);
  if (watch.InPlace) watch.InPlace(false);
  return failure;
}

OutputFailure WriteOpenSource(int in, const std::string& Source, off_t size,
                              const std::string& Destination, const OutputWatch& watch) {
  // Opened as a redirection would open it, but without creating or truncating anything:
  // a FIFO waits here for its reader, and a file the user may not write is refused.
  int out;
  do {
    out = open(Destination.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  } while (out < 0 && errno == EINTR);
  if (out < 0) {
    // Nothing there yet, or a directory on the way that is missing or no directory: the
    // attempt to create the file says which directory failed.
    if (errno != ENOENT && errno != ENOTDIR) return Fail("Cannot write", Destination, errno);
    std::string target = Destination;
    if (!FollowLinks(target)) return Fail("Cannot write", Destination, ELOOP);
    return Replace(in, Source, target, nullptr, watch);
  }
  struct stat st;
  OutputFailure failure;
  std::string target;
  bool direct = false;
  if (fstat(out, &st) != 0) {
    failure = Fail("Cannot write", Destination, errno);
  } else if (!S_ISREG(st.st_mode)) {
    direct = true;
    failure = Copy(in, Source, out, Destination, watch.Stop);
  } else if (st.st_nlink == 1 && !CarriesAttributes(out) &&
             ReplaceablePath(Destination, st, target)) {
    failure = Replace(in, Source, target, &st, watch);
  } else {
    direct = true;
    failure = WriteInPlace(in, Source, size, out, Destination, watch);
  }
  if (close(out) != 0 && direct && !failure.Failed()) {
    failure = Fail("Cannot write", Destination, errno);
  }
  return failure;
}

}  // namespace

std::string OutputFailure::Text() const {
  return Action + " " + Path + ": " + (Error == kOutputStopped ? "stopped" : ErrorText(Error));
}

OutputFailure WriteOutputFile(const std::string& Source, const std::string& Destination,
                              const OutputWatch& watch) {
  const int in = open(Source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail("Cannot read", Source, errno);
  OutputFailure failure = WriteOutputFile(in, Source, Destination, watch);
  close(in);
  return failure;
}

OutputFailure WriteOutputFile(int source, const std::string& sourceName,
                              const std::string& Destination, const OutputWatch& watch) {
  struct stat st;
  if (fstat(source, &st) != 0) return Fail("Cannot read", sourceName, errno);
  return WriteOpenSource(source, sourceName, st.st_size, Destination, watch);
}

OutputFailure CopyIntoDescriptor(const std::string& Source, int fd, const std::string& name,
                                 const StopCheck& stop) {
  const int in = open(Source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail("Cannot read", Source, errno);
  OutputFailure failure = Copy(in, Source, fd, name, stop);
  close(in);
  return failure;
}

OutputFailure CopyIntoDescriptor(int source, const std::string& sourceName, int fd,
                                 const std::string& name, const StopCheck& stop) {
  return Copy(source, sourceName, fd, name, stop);
}

OutputFailure CheckOutputFile(const std::string& Destination) {
  std::string target = Destination;
  if (!FollowLinks(target)) return Fail("Cannot write", Destination, ELOOP);
  struct stat st;
  if (stat(target.c_str(), &st) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) return Fail("Cannot write", Destination, errno);
    // Nothing there: a new file is made in its directory.
    const std::string dir = DirectoryOf(target);
    struct stat dirSt;
    if (stat(dir.c_str(), &dirSt) != 0) return Fail("Cannot create a file in", dir, errno);
    if (!S_ISDIR(dirSt.st_mode)) return Fail("Cannot create a file in", dir, ENOTDIR);
    if (faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
      return Fail("Cannot create a file in", dir, errno);
    }
    return {};
  }
  if (S_ISDIR(st.st_mode)) return Fail("Cannot write", Destination, EISDIR);
  if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    return Fail("Cannot write", Destination, errno);
  }
  if (S_ISREG(st.st_mode) && st.st_nlink == 1 && !CarriesAttributes(target)) {
    // Replaced by a new file made beside it.
    const std::string dir = DirectoryOf(target);
    if (faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
      return Fail("Cannot create a file in", dir, errno);
    }
  }
  return {};
}

}  // namespace vantrel
