// vantrel-bench-content-floor: the least work any comparison of contents has to do. It walks
// both trees on N threads to find the pairs of regular files at the same relative path with
// equal sizes (symbolic links and other entries are left out), then reads every byte of both
// files of each pair on the same N threads, in reads of the same size as vantrel-compare's
// (1 MiB), one file after the other, and compares them; nothing else: no advice to the
// kernel, no stop at a difference, no check that a file changed, no sorting, no records. It
// prints how many pairs it read and how many differ, and the times of its two steps (the
// walk, then the reading) on standard error.
//
//   vantrel-bench-content-floor [--threads N] [--read-size BYTES] DIR1 DIR2

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

struct Pair {
  std::string Path1;
  std::string Path2;
  int64_t Length = 0;
};

// The regular files of one tree (relative paths) with their lengths, links not followed.
using Files = std::unordered_map<std::string, int64_t>;

// Lists the directories of both trees on N threads, which take them from one queue, and
// collects their regular files: the walk any comparison has to make to find its pairs.
class SharedWalk {
 public:
  SharedWalk(const std::string& root1, const std::string& root2) : roots_{root1, root2} {
    queue_.push_back({0, ""});
    queue_.push_back({1, ""});
  }

  void Run(int threads, Files (&files)[2]) {
    std::vector<std::thread> workers;
    workers.reserve(static_cast<size_t>(threads));
    for (int k = 0; k < threads; ++k)
      workers.emplace_back([this, &files] { Work(files); });
    for (std::thread& worker : workers)
      worker.join();
  }

 private:
  struct Dir {
    int Tree;
    std::string Relative;  // "" or ending in "/"
  };

  void Work(Files (&files)[2]) {
    std::vector<std::pair<std::string, int64_t>> mine[2];
    for (;;) {
      Dir dir;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !queue_.empty() || busy_ == 0; });
        if (queue_.empty()) break;
        dir = std::move(queue_.front());
        queue_.pop_front();
        ++busy_;
      }
      std::vector<Dir> found = List(dir, mine[dir.Tree]);
      {
        std::lock_guard lock(mutex_);
        for (Dir& sub : found)
          queue_.push_back(std::move(sub));
        --busy_;
      }
      changed_.notify_all();
    }
    std::lock_guard lock(mutex_);
    for (int t = 0; t < 2; ++t) {
      for (auto& [relative, length] : mine[t])
        files[t].emplace(std::move(relative), length);
    }
  }

  std::vector<Dir> List(const Dir& at, std::vector<std::pair<std::string, int64_t>>& files) {
    std::vector<Dir> dirs;
    DIR* dir = opendir((roots_[at.Tree] + at.Relative).c_str());
    if (dir == nullptr) return dirs;
    const int dirFd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      if (entry->d_type == DT_DIR) {
        dirs.push_back({at.Tree, at.Relative + name + "/"});
        continue;
      }
      struct stat st;
      if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        dirs.push_back({at.Tree, at.Relative + name + "/"});
      } else if (S_ISREG(st.st_mode)) {
        files.emplace_back(at.Relative + name, st.st_size);
      }
    }
    closedir(dir);
    return dirs;
  }

  const std::string roots_[2];
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Dir> queue_;
  int busy_ = 0;
};

// Reads size bytes at offset, in as many reads as it takes; fewer only at the end.
ssize_t ReadFull(int fd, char* into, size_t size, off_t offset) {
  size_t got = 0;
  while (got < size) {
    const ssize_t n = pread(fd, into + got, size - got, offset + static_cast<off_t>(got));
    if (n <= 0) return n < 0 ? n : static_cast<ssize_t>(got);
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// Reads both files to their end, a difference or not; true when every byte is equal.
bool ComparePair(const Pair& pair, char* first, char* second, size_t readSize) {
  const int fd1 = open(pair.Path1.c_str(), O_RDONLY | O_CLOEXEC);
  const int fd2 = open(pair.Path2.c_str(), O_RDONLY | O_CLOEXEC);
  bool equal = fd1 >= 0 && fd2 >= 0;
  for (off_t offset = 0; fd1 >= 0 && fd2 >= 0 && offset < pair.Length;
       offset += static_cast<off_t>(readSize)) {
    // As much as is left of the length listed, up to the read size: one read of a small file.
    const auto size = static_cast<size_t>(
        std::min<int64_t>(static_cast<int64_t>(readSize), pair.Length - offset));
    const ssize_t got1 = ReadFull(fd1, first, size, offset);
    const ssize_t got2 = ReadFull(fd2, second, size, offset);
    if (got1 <= 0 || got1 != got2) {
      equal = false;
      break;
    }
    if (equal && std::memcmp(first, second, static_cast<size_t>(got1)) != 0) equal = false;
  }
  if (fd1 >= 0) close(fd1);
  if (fd2 >= 0) close(fd2);
  return equal;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  int threads = 1;
  size_t readSize = size_t{1} << 20;
  int arg = 1;
  for (; arg + 1 < argc && argv[arg][0] == '-'; arg += 2) {
    if (std::strcmp(argv[arg], "--threads") == 0) {
      threads = std::atoi(argv[arg + 1]);
    } else if (std::strcmp(argv[arg], "--read-size") == 0) {
      readSize = static_cast<size_t>(std::atoll(argv[arg + 1]));
    } else {
      break;
    }
  }
  if (argc - arg != 2 || threads < 1 || readSize == 0) {
    std::fprintf(stderr, "usage: %s [--threads N] [--read-size BYTES] DIR1 DIR2\n", argv[0]);
    return 2;
  }
  const std::string root1 = std::string(argv[arg]) + "/";
  const std::string root2 = std::string(argv[arg + 1]) + "/";

  const auto started = std::chrono::steady_clock::now();
  Files files[2];
  SharedWalk(root1, root2).Run(threads, files);
  std::vector<Pair> pairs;
  int64_t bytes = 0;
  for (const auto& [relative, length] : files[0]) {
    auto other = files[1].find(relative);
    if (other == files[1].end() || other->second != length) continue;
    pairs.push_back({root1 + relative, root2 + relative, length});
    bytes += length;
  }
  const double walked = Seconds(started);

  std::atomic<size_t> next{0};
  std::atomic<int64_t> differ{0};
  std::vector<std::thread> workers;
  workers.reserve(static_cast<size_t>(threads));
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      auto first = std::make_unique<char[]>(readSize);
      auto second = std::make_unique<char[]>(readSize);
      for (size_t k; (k = next.fetch_add(1)) < pairs.size();) {
        if (!ComparePair(pairs[k], first.get(), second.get(), readSize)) ++differ;
      }
    });
  }
  for (std::thread& worker : workers)
    worker.join();
  std::printf("%zu pairs, %lld bytes, %lld differ\n", pairs.size(), static_cast<long long>(bytes),
              static_cast<long long>(differ.load()));
  std::fprintf(stderr, "walk %.3f s, read %.3f s\n", walked, Seconds(started) - walked);
  return 0;
}
