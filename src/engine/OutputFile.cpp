#include "OutputFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "FileSystem.h"

namespace vantrel {
namespace {

constexpr size_t kChunk = 64 * 1024;
constexpr int kMaxLinks = 40;  // as many as the kernel follows in one path
// Leaves room in a file name for the temporary file's dot and suffix.
constexpr size_t kTempNameStem = 200;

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

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Gives the new file the old one's permission bits, and its owner and group as far as the
// user may set them. A file that has to stay in the user's own group gets no more group
// access than the old file gave to everybody, so no group gains what it did not have.
OutputFailure TakeOverAttributes(int out, const struct stat* old, const std::string& target) {
  mode_t mode = old ? old->st_mode & 0777 : NewFileMode();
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
                      const struct stat* old, const StopCheck& stop) {
  const std::string dir = DirectoryOf(target);
  std::string temp =
      (dir == "/" ? "" : dir) + "/." + NameOf(target).substr(0, kTempNameStem) + ".vantrel-XXXXXX";
  const int out = mkostemp(temp.data(), O_CLOEXEC);
  if (out < 0) return Fail("Cannot create a file in", dir, errno);
  OutputFailure failure = Copy(in, source, out, target, stop);
  if (!failure.Failed()) failure = TakeOverAttributes(out, old, target);
  if (!failure.Failed() && fsync(out) != 0) failure = Fail("Cannot write", target, errno);
  if (close(out) != 0 && !failure.Failed()) failure = Fail("Cannot write", target, errno);
  if (!failure.Failed() && rename(temp.c_str(), target.c_str()) != 0) {
    failure = Fail("Cannot replace", target, errno);
  }
  if (failure.Failed()) unlink(temp.c_str());
  return failure;
}

// Overwrites the open regular file out with source. Room for the new bytes is reserved
// first, so that a full disk is met before any old byte is overwritten. Not stopped half way:
// that would leave neither the old file nor the new one.
OutputFailure WriteInPlace(int in, const std::string& source, off_t size, int out,
                           const std::string& target) {
  if (size > 0 && fallocate(out, FALLOC_FL_KEEP_SIZE, 0, size) != 0 &&
      (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
    return Fail("Cannot write", target, errno);
  }
  OutputFailure failure = Copy(in, source, out, target, {});
  if (!failure.Failed() && ftruncate(out, size) != 0) failure = Fail("Cannot write", target, errno);
  if (!failure.Failed() && fsync(out) != 0) failure = Fail("Cannot write", target, errno);
  return failure;
}

OutputFailure WriteOpenSource(int in, const std::string& Source, off_t size,
                              const std::string& Destination, const StopCheck& stop) {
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
    return Replace(in, Source, target, nullptr, stop);
  }
  struct stat st;
  OutputFailure failure;
  std::string target;
  bool direct = false;
  if (fstat(out, &st) != 0) {
    failure = Fail("Cannot write", Destination, errno);
  } else if (!S_ISREG(st.st_mode)) {
    direct = true;
    failure = Copy(in, Source, out, Destination, stop);
  } else if (st.st_nlink == 1 && ReplaceablePath(Destination, st, target)) {
    failure = Replace(in, Source, target, &st, stop);
  } else {
    direct = true;
    failure = WriteInPlace(in, Source, size, out, Destination);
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
                              const StopCheck& stop) {
  const int in = open(Source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail("Cannot read", Source, errno);
  struct stat st;
  OutputFailure failure = fstat(in, &st) != 0
                              ? Fail("Cannot read", Source, errno)
                              : WriteOpenSource(in, Source, st.st_size, Destination, stop);
  close(in);
  return failure;
}

OutputFailure CopyIntoDescriptor(const std::string& Source, int fd, const std::string& name,
                                 const StopCheck& stop) {
  const int in = open(Source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail("Cannot read", Source, errno);
  OutputFailure failure = Copy(in, Source, fd, name, stop);
  close(in);
  return failure;
}

}  // namespace vantrel
