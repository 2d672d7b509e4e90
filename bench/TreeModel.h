#pragma once

// An in-memory picture of a directory tree pair: built by the shape generators, written to
// disk, and compared with itself to know exactly which records a comparison must produce.

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace vantrel::bench {

// splitmix64: tiny, and gives the same sequence everywhere, unlike the standard
// distributions, whose results differ between library versions.
class Random {
 public:
  explicit Random(uint64_t seed) : State(seed) {}
  uint64_t Next();
  // Uniform in 0 .. n-1 (n > 0); the modulo bias is far below anything measured here.
  uint64_t Below(uint64_t n) { return Next() % n; }
  uint64_t Between(uint64_t lo, uint64_t hi) { return lo + Below(hi - lo + 1); }
  bool Chance(double p) { return static_cast<double>(Next() >> 11) * 0x1.0p-53 < p; }

 private:
  uint64_t State;
};

struct FileNode {
  std::string Name;
  uint32_t Size = 0;
};

struct DirNode {
  std::string Name;  // empty for the root
  int Parent = -1;
  int Depth = 0;
  bool Removed = false;  // left out when written, with everything below it
  std::vector<int> Children;
  std::vector<FileNode> Files;
};

// Directory 0 is the root. Children always have higher indices than their parents.
struct Tree {
  std::vector<DirNode> Dirs;

  Tree() { Dirs.emplace_back(); }
  int AddDir(int parent, std::string name);
  std::string RelPath(int dir) const;  // "a/b/" for a directory two levels down, "" for root
};

// Names already used in one directory, by their lower-case ASCII key, files and
// subdirectories together, so that no two entries of a directory differ only in case.
class NameSet {
 public:
  bool Insert(const std::string& name);  // false when a name equal apart from case exists
  bool Contains(const std::string& name) const;

 private:
  std::unordered_set<std::string> Keys;
};

std::string LowerAscii(std::string text);
std::string FlipAsciiCase(std::string text);  // every ASCII letter to the other case

// A random name of 3 to 20 bytes, always with at least one ASCII letter; a few hold a
// lower-case Latin-1 letter in UTF-8.
std::string RandomName(Random& random);

// One record a comparison of the pair must write. Side is the tree in which the entry exists
// (for kind 3 always 1). PathA and PathB are relative to the roots, as in the records.
struct PlantedRecord {
  int Kind = 0;
  int Side = 1;
  std::string PathA;
  std::string PathB;
  uint32_t Size1 = 0;
  uint32_t Size2 = 0;
};

// Every record that comparing A with B must give: directories matched by exact relative path,
// files by name apart from ASCII case, nothing below a directory present on one side only.
std::vector<PlantedRecord> ExpectedRecords(const Tree& a, const Tree& b);

struct WriteStats {
  uint64_t Dirs = 0;
  uint64_t Files = 0;
};

// Writes the tree below Root (which must not exist yet) with the given number of threads.
// Files are sparse: created empty and extended to their size. Paths of any length work,
// since everything is created relative to open directories.
WriteStats WriteTree(const Tree& tree, const std::string& root, int threads);

}  // namespace vantrel::bench
