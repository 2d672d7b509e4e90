/*
 * Keeps a tree as one flat vector of directories linked by index, works out the differences
 * between two such trees, and writes a tree to disk. The comparison descends both trees together
 * from directory 0 and never touches the file system. Writing creates the directories in a single
 * thread; files are made in the same pass or, for shallow trees with several threads, afterwards
 * by a pool that shares out directories through an atomic counter. A failed system call while
 * writing ends the process with exit code 2, so callers never see a partial result.
 */
#include "TreeModel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unordered_map>

namespace vantrel::bench {

uint64_t Random::Next() {
  // The step is odd, so the state runs through all 2^64 values before it repeats.
  uint64_t z = (State += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

int Tree::AddDir(int parent, std::string name) {
  DirNode node;
  node.Name = std::move(name);
  node.Parent = parent;
  node.Depth = Dirs[parent].Depth + 1;
  Dirs.push_back(std::move(node));
  const int index = static_cast<int>(Dirs.size()) - 1;
  // The parent is looked up again by index because push_back may have moved the vector; a
  // reference taken before it would dangle.
  Dirs[parent].Children.push_back(index);
  return index;
}

std::string Tree::RelPath(int dir) const {
  std::vector<int> chain;
  // Climbs to the root and stops before adding it, so the root yields "". The chain comes out
  // deepest first and is therefore read backwards below.
  for (int d = dir; d > 0; d = Dirs[d].Parent)
    chain.push_back(d);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    path += Dirs[*it].Name;
    path += '/';
  }
  return path;
}

std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string FlipAsciiCase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    } else if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return text;
}

bool NameSet::Insert(const std::string& name) {
  return Keys.insert(LowerAscii(name)).second;
}

bool NameSet::Contains(const std::string& name) const {
  return Keys.count(LowerAscii(name)) != 0;
}

std::string RandomName(Random& random) {
  static const char kFirst[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static const char kRest[] =
      "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
      "0123456789_-.";
  static const char* const kLatin[] = {"\xc3\xa9", "\xc3\xbc", "\xc3\xb8", "\xc3\xa4"};
  // Most real names are 5 to 12 bytes; the tails reach 3 and 20.
  const size_t length = random.Chance(0.8) ? random.Between(5, 12) : random.Between(3, 20);
  std::string name;
  // The first byte is a letter or digit, so no name is "." or ".." or starts with a dash.
  name += kFirst[random.Below(sizeof kFirst - 1)];
  while (name.size() < length) {
    // These letters take two bytes, so one is added only while two bytes remain; otherwise the
    // name could exceed the chosen length.
    if (name.size() + 2 <= length && random.Chance(0.005)) {
      name += kLatin[random.Below(4)];
    } else {
      name += kRest[random.Below(sizeof kRest - 1)];
    }
  }
  // Changing case leaves a text untouched only when it has no ASCII letter: "2019" becomes "x019".
  // The first byte is always ASCII, so replacing it cannot split a two-byte letter.
  if (LowerAscii(name) == FlipAsciiCase(LowerAscii(name))) name[0] = 'x';  // needs a letter
  return name;
}

namespace {

// Both directories have the same relative path, held in rel with its trailing slash. Callees
// extend rel and restore it before returning.
void CompareDirs(const Tree& a, int da, const Tree& b, int db, std::string& rel,
                 std::vector<PlantedRecord>& out) {
  std::unordered_map<std::string, size_t> filesB;
  for (size_t i = 0; i < b.Dirs[db].Files.size(); ++i) {
    // Files pair up by lower-case name. The names in one directory must differ by more than case,
    // since emplace keeps only the first of two equal keys.
    filesB.emplace(LowerAscii(b.Dirs[db].Files[i].Name), i);
  }
  std::vector<bool> matchedB(b.Dirs[db].Files.size());
  for (const FileNode& file : a.Dirs[da].Files) {
    auto it = filesB.find(LowerAscii(file.Name));
    if (it == filesB.end()) {
      // The fields are kind, side, two paths and two sizes. For a missing entry the second path is
      // the directory that lacks it: "a/x.txt" gives "a/x.txt" and "a/".
      out.push_back({2, 1, rel + file.Name, rel, 0, 0});
      continue;
    }
    matchedB[it->second] = true;
    const FileNode& other = b.Dirs[db].Files[it->second];
    if (other.Size != file.Size) {
      out.push_back({3, 1, rel + file.Name, rel + other.Name, file.Size, other.Size});
    }
  }
  for (size_t i = 0; i < matchedB.size(); ++i) {
    if (!matchedB[i]) out.push_back({2, 2, rel + b.Dirs[db].Files[i].Name, rel, 0, 0});
  }

  std::unordered_map<std::string, int> dirsB;
  for (int child : b.Dirs[db].Children) {
    // A removed directory counts as absent, and names must match exactly here, unlike those of
    // files.
    if (!b.Dirs[child].Removed) dirsB.emplace(b.Dirs[child].Name, child);
  }
  std::unordered_set<int> matchedDirsB;
  for (int child : a.Dirs[da].Children) {
    const DirNode& node = a.Dirs[child];
    if (node.Removed) continue;
    auto it = dirsB.find(node.Name);
    if (it == dirsB.end()) {
      // One record stands for the whole subtree, so there is no descent into it.
      out.push_back({1, 1, rel + node.Name + "/", rel, 0, 0});
      continue;
    }
    matchedDirsB.insert(it->second);
    const size_t mark = rel.size();
    rel += node.Name;
    rel += '/';
    CompareDirs(a, child, b, it->second, rel, out);
    rel.resize(mark);
  }
  // Hash map order is unspecified, so these records come in no fixed order; VerifyReport sorts
  // before it compares.
  for (const auto& [name, child] : dirsB) {
    if (!matchedDirsB.count(child)) out.push_back({1, 2, rel + name + "/", rel, 0, 0});
  }
}

[[noreturn]] void Fail(const std::string& what, const std::string& path, int error) {
  std::fprintf(stderr, "vantrel-bench-gen: %s %s: %s\n", what.c_str(), path.c_str(),
               std::strerror(error));
  std::exit(2);
}

void WriteFiles(const DirNode& dir, int dirFd, const std::string& path) {
  for (const FileNode& file : dir.Files) {
    // O_EXCL turns a name that already exists in the directory into an error instead of silently
    // reusing the file.
    const int fd = openat(dirFd, file.Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) Fail("cannot create", path + file.Name, errno);
    if (file.Size != 0 && ftruncate(fd, file.Size) != 0)
      Fail("cannot size", path + file.Name, errno);
    close(fd);
  }
}

// The caller owns the returned descriptor and must close it.
int MakeDirAt(int parentFd, const std::string& name, const std::string& path) {
  if (mkdirat(parentFd, name.c_str(), 0755) != 0) Fail("cannot create directory", path, errno);
  const int fd = openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) Fail("cannot open directory", path, errno);
  return fd;
}

// Depth first, one open directory per level, so that paths longer than the system accepts
// are no obstacle. The path is kept only for messages.
void WriteSequential(const Tree& tree, int dir, int dirFd, std::string& path, bool withFiles,
                     WriteStats& stats) {
  // Without files this pass only lays out the directories, and stats.Files stays 0.
  if (withFiles) {
    WriteFiles(tree.Dirs[dir], dirFd, path);
    stats.Files += tree.Dirs[dir].Files.size();
  }
  for (int child : tree.Dirs[dir].Children) {
    const DirNode& node = tree.Dirs[child];
    if (node.Removed) continue;
    const size_t mark = path.size();
    path += node.Name;
    path += '/';
    // The descriptor stays open while everything below is written, so the limit on open files must
    // exceed the depth of the tree.
    const int fd = MakeDirAt(dirFd, node.Name, path);
    ++stats.Dirs;
    WriteSequential(tree, child, fd, path, withFiles, stats);
    close(fd);
    path.resize(mark);
  }
}

// One removed ancestor is enough, because WriteSequential skips everything below it. The climb
// includes the root and ends at its parent index, -1.
bool IsWritten(const Tree& tree, int dir) {
  for (int d = dir; d >= 0; d = tree.Dirs[d].Parent) {
    if (tree.Dirs[d].Removed) return false;
  }
  return true;
}

}  // namespace

std::vector<PlantedRecord> ExpectedRecords(const Tree& a, const Tree& b) {
  std::vector<PlantedRecord> records;
  std::string rel;
  CompareDirs(a, 0, b, 0, rel, records);
  return records;
}

WriteStats WriteTree(const Tree& tree, const std::string& root, int threads) {
  std::string path = root + "/";
  if (mkdir(root.c_str(), 0755) != 0) Fail("cannot create directory", root, errno);
  const int rootFd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (rootFd < 0) Fail("cannot open directory", root, errno);
  WriteStats stats;
  size_t deepest = 0;
  for (const DirNode& dir : tree.Dirs)
    deepest = std::max<size_t>(deepest, dir.Depth);
  // Threads open each directory by its path, which must stay well inside PATH_MAX.
  const bool parallel = threads > 1 && deepest < 64;
  // All directories must exist before the threads start, since they open them by path in no
  // particular order.
  WriteSequential(tree, 0, rootFd, path, !parallel, stats);
  if (parallel) {
    std::atomic<size_t> next{0};
    std::atomic<uint64_t> files{0};
    auto work = [&] {
      // Each fetch from the counter hands an index to exactly one thread, so no directory is
      // filled twice, and large directories do not hold up the other threads.
      for (size_t d = next++; d < tree.Dirs.size(); d = next++) {
        const DirNode& dir = tree.Dirs[d];
        if (dir.Files.empty() || !IsWritten(tree, static_cast<int>(d))) continue;
        const std::string dirPath = root + "/" + tree.RelPath(static_cast<int>(d));
        const int fd = open(dirPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) Fail("cannot open directory", dirPath, errno);
        WriteFiles(dir, fd, dirPath);
        files += dir.Files.size();
        close(fd);
      }
    };
    std::vector<std::thread> pool;
    pool.reserve(static_cast<size_t>(threads));
    for (int i = 0; i < threads; ++i)
      pool.emplace_back(work);
    for (std::thread& t : pool)
      t.join();
    // Read after the joins, when every thread has added its share.
    stats.Files = files;
  }
  close(rootFd);
  return stats;
}

}  // namespace vantrel::bench
