// vantrel-bench-floor: the least work any comparison of two trees has to do, single-threaded:
// list every directory of both trees once and stat every file (a link is a file of its own
// length, as in the comparison by default). Prints what it saw so that the work cannot be skipped unnoticed.

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

struct Totals {
  uint64_t Dirs = 0;
  uint64_t Files = 0;
  uint64_t Bytes = 0;
  uint64_t Failures = 0;
};

// Names are stat'ed relative to the open directory, so no path is ever built and depth is
// limited only by the number of open files.
void Walk(int dirFd, Totals& totals) {
  DIR* dir = fdopendir(dirFd);
  if (dir == nullptr) {
    ++totals.Failures;
    close(dirFd);
    return;
  }
  ++totals.Dirs;
  while (const dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    // The listing already says which entries are directories; everything else is stat'ed
    // for its length, links not followed.
    struct stat st;
    bool isDir = entry->d_type == DT_DIR;
    if (!isDir) {
      if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        ++totals.Failures;
        continue;
      }
      isDir = S_ISDIR(st.st_mode);
    }
    if (isDir) {
      const int child = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (child < 0) {
        ++totals.Failures;
        continue;
      }
      Walk(child, totals);
    } else {
      ++totals.Files;
      totals.Bytes += static_cast<uint64_t>(st.st_size);
    }
  }
  closedir(dir);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: vantrel-bench-floor DIR...\n", stderr);
    return 2;
  }
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    const int fd = open(argv[i], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      std::fprintf(stderr, "vantrel-bench-floor: cannot open %s: %s\n", argv[i],
                   std::strerror(errno));
      status = 2;
      continue;
    }
    Totals totals;
    Walk(fd, totals);
    std::printf("%s: %llu directories, %llu files, %llu bytes, %llu failures\n", argv[i],
                static_cast<unsigned long long>(totals.Dirs > 0 ? totals.Dirs - 1 : 0),
                static_cast<unsigned long long>(totals.Files),
                static_cast<unsigned long long>(totals.Bytes),
                static_cast<unsigned long long>(totals.Failures));
    if (totals.Failures != 0) status = 1;
  }
  return status;
}
