// vantrel-bench-floor: the least work any comparison of two trees has to do, single-threaded:
// list every directory of both trees once and stat every file (a link is a file of its own
// length, as in the comparison by default). Prints what it saw so that the work cannot be
// skipped unnoticed. With --threads N the same work is shared by N threads, which take
// directories from one queue: the floor for reading with threads, as on a network mount.

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Totals {
  uint64_t Dirs = 0;
  uint64_t Files = 0;
  uint64_t Bytes = 0;
  uint64_t Failures = 0;
};

// Counts the directory dir and its files, stat'ed relative to it (links not followed), and
// hands the name of each subdirectory to onDir.
template <typename OnDir>
void ListEntries(DIR* dir, Totals& totals, OnDir onDir) {
  ++totals.Dirs;
  const int dirFd = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    // The listing already says which entries are directories; everything else is stat'ed
    // for its length.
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
      onDir(name);
    } else {
      ++totals.Files;
      totals.Bytes += static_cast<uint64_t>(st.st_size);
    }
  }
}

// Names are opened relative to the open directory, so no path is ever built and depth is
// limited only by the number of open files.
void Walk(int dirFd, Totals& totals) {
  DIR* dir = fdopendir(dirFd);
  if (dir == nullptr) {
    ++totals.Failures;
    close(dirFd);
    return;
  }
  ListEntries(dir, totals, [&](const char* name) {
    const int child = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (child < 0) {
      ++totals.Failures;
      return;
    }
    Walk(child, totals);
  });
  closedir(dir);
}

// The walk on several threads: directories by path from one queue, each listed once as above.
class SharedWalk {
 public:
  explicit SharedWalk(const std::string& root) { queue_.push_back(root); }

  Totals Run(int threads) {
    std::vector<std::thread> workers;
    workers.reserve(static_cast<size_t>(threads));
    for (int k = 0; k < threads; ++k)
      workers.emplace_back([this] { Work(); });
    for (std::thread& worker : workers)
      worker.join();
    return totals_;
  }

 private:
  void Work() {
    Totals mine;
    for (;;) {
      std::string path;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !queue_.empty() || busy_ == 0; });
        if (queue_.empty()) break;
        path = std::move(queue_.front());
        queue_.pop_front();
        ++busy_;
      }
      std::vector<std::string> found = List(path, mine);
      {
        std::lock_guard lock(mutex_);
        for (std::string& dir : found)
          queue_.push_back(std::move(dir));
        --busy_;
      }
      changed_.notify_all();
    }
    std::lock_guard lock(mutex_);
    totals_.Dirs += mine.Dirs;
    totals_.Files += mine.Files;
    totals_.Bytes += mine.Bytes;
    totals_.Failures += mine.Failures;
  }

  static std::vector<std::string> List(const std::string& path, Totals& totals) {
    std::vector<std::string> dirs;
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) {
      ++totals.Failures;
      return dirs;
    }
    ListEntries(dir, totals, [&](const char* name) { dirs.push_back(path + "/" + name); });
    closedir(dir);
    return dirs;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> queue_;
  int busy_ = 0;
  Totals totals_;
};

// Prints what the walk of root saw, root itself not counted; false when something could not
// be read.
bool Print(const char* root, const Totals& totals) {
  std::printf("%s: %llu directories, %llu files, %llu bytes, %llu failures\n", root,
              static_cast<unsigned long long>(totals.Dirs > 0 ? totals.Dirs - 1 : 0),
              static_cast<unsigned long long>(totals.Files),
              static_cast<unsigned long long>(totals.Bytes),
              static_cast<unsigned long long>(totals.Failures));
  return totals.Failures == 0;
}

}  // namespace

int main(int argc, char** argv) {
  int threads = 1;
  if (argc >= 3 && std::strcmp(argv[1], "--threads") == 0) {
    threads = std::atoi(argv[2]);
    argc -= 2;
    argv += 2;
  }
  if (argc < 2 || threads < 1) {
    std::fputs("usage: vantrel-bench-floor [--threads N] DIR...\n", stderr);
    return 2;
  }
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    if (threads > 1) {
      // Both trees at once would share the threads; one after the other, as the scans go.
      const Totals totals = SharedWalk(argv[i]).Run(threads);
      if (!Print(argv[i], totals)) status = 1;
      continue;
    }
    const int fd = open(argv[i], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      std::fprintf(stderr, "vantrel-bench-floor: cannot open %s: %s\n", argv[i],
                   std::strerror(errno));
      status = 2;
      continue;
    }
    Totals totals;
    Walk(fd, totals);
    if (!Print(argv[i], totals)) status = 1;
  }
  return status;
}
