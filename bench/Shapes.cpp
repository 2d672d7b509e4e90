/*
 * Builds pairs of directory trees in memory, with differences placed at random or at fixed
 * positions, for a comparison to find. The random pair is made in steps that must keep their
 * order: directories, then files, then a copy of the whole tree, then changes to the copy. Those
 * steps share a list of name sets that runs parallel to the tree's directories, so each new
 * directory needs a new set at once. The other shapes build both trees side by side and leave out
 * or alter entries by index. Draws come from one generator per pair, so adding or moving a draw
 * changes what a given seed produces from there on.
 */
#include "Shapes.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace vantrel::bench {

namespace {

// Bounds the depth in BuildDirectories, where a directory this deep gets no tickets, and the
// choice of parents in Mutate.
constexpr int kMaxDepth = 8;

// The pattern must hold exactly one conversion for unsigned long long. Its width is a minimum:
// pkg%05llu turns 7 into pkg00007 but 100000 into pkg100000. Results are cut at 63 bytes.
std::string Format(const char* pattern, uint64_t n) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, pattern, static_cast<unsigned long long>(n));
  return buffer;
}

// How strongly a new directory attracts children of its own. Heavy-tailed, so most
// directories have a handful of subdirectories and a few have hundreds.
int Tickets(Random& random) {
  // Of 1000 equally likely draws 350 give no ticket, 350 one, 180 two, 90 three to eight, 27 up to
  // 40 and 3 up to 200. That averages about 2.2, so the list of tickets tends to grow with the
  // tree.
  const double p = static_cast<double>(random.Below(1000)) / 1000.0;
  if (p < 0.35) return 0;
  if (p < 0.70) return 1;
  if (p < 0.88) return 2;
  if (p < 0.970) return static_cast<int>(random.Between(3, 8));
  if (p < 0.997) return static_cast<int>(random.Between(8, 40));
  return static_cast<int>(random.Between(40, 200));
}

// Files wanted in one directory, before scaling to the requested total. Huge directories
// are kept apart so that scaling does not shrink them.
uint64_t FileWeight(Random& random, bool& huge) {
  // A quarter of the directories get no files, 45% up to 8, 22% up to 40 and 7.9% up to 200. One
  // in a thousand is huge.
  const double p = static_cast<double>(random.Below(10000)) / 10000.0;
  huge = false;
  if (p < 0.25) return 0;
  if (p < 0.70) return random.Between(1, 8);
  if (p < 0.92) return random.Between(8, 40);
  if (p < 0.999) return random.Between(40, 200);
  huge = true;
  return random.Between(1000, 5000);
}

// A tenth of the files are empty.
uint32_t RandomSize(Random& random) {
  return random.Chance(0.1) ? 0 : static_cast<uint32_t>(random.Between(1, 4096));
}

// Draws until the set accepts a name and leaves it registered there, so the set must belong to the
// directory that gets the name.
std::string UniqueName(Random& random, NameSet& names) {
  for (;;) {
    std::string name = RandomName(random);
    if (names.Insert(name)) return name;
  }
}

// Each entry in tickets is the index of a directory and parents are drawn evenly from the entries,
// so a directory with five tickets is five times as likely to get the next child as one with one.
// Tickets are not used up, and a directory that drew none stays a leaf here.
void BuildDirectories(Tree& tree, std::vector<NameSet>& names, uint64_t dirs, Random& random) {
  std::vector<int> tickets(30, 0);  // the root gets many subdirectories
  while (tree.Dirs.size() - 1 < dirs) {
    const int parent = tickets[random.Below(tickets.size())];
    const int dir = tree.AddDir(parent, UniqueName(random, names[parent]));
    // Keeps names[i] the set of tree.Dirs[i]; without it the next child of this directory would
    // index past the end.
    names.emplace_back();
    if (tree.Dirs[dir].Depth >= kMaxDepth) continue;
    for (int t = Tickets(random); t > 0; --t)
      tickets.push_back(dir);
  }
}

// Works in two passes, because the scale is known only when every directory has its weight. The
// total comes out near the number asked for, not exactly at it.
void AddFiles(Tree& tree, std::vector<NameSet>& names, uint64_t files, Random& random) {
  std::vector<uint64_t> wanted(tree.Dirs.size());
  std::vector<bool> huge(tree.Dirs.size());
  uint64_t hugeSum = 0, restSum = 0;
  for (size_t d = 0; d < tree.Dirs.size(); ++d) {
    bool isHuge = false;
    wanted[d] = FileWeight(random, isHuge);
    huge[d] = isHuge;
    (isHuge ? hugeSum : restSum) += wanted[d];
  }
  const auto rest = static_cast<double>(restSum);
  // Huge directories keep their size and the rest share what is left. With 200000 files wanted,
  // 30000 in huge directories and weights of 340000 elsewhere, the scale is 0.5. It is 0 when the
  // huge ones alone reach the total.
  const double scale =
      restSum == 0 ? 0.0 : static_cast<double>(files > hugeSum ? files - hugeSum : 0) / rest;
  for (size_t d = 0; d < tree.Dirs.size(); ++d) {
    uint64_t n = wanted[d];
    if (!huge[d]) {
      const double scaled = static_cast<double>(n) * scale;
      n = static_cast<uint64_t>(scaled);
      // Rounds up with the probability of the lost fraction: 3.5 becomes 3 or 4 equally often.
      // Plain truncation would lose files in every small directory and pull the total down.
      if (random.Chance(scaled - static_cast<double>(n))) ++n;
    }
    for (uint64_t i = 0; i < n; ++i) {
      tree.Dirs[d].Files.push_back({UniqueName(random, names[d]), RandomSize(random)});
    }
  }
}

// Tallies for the description only; the expected records are worked out from the trees themselves.
struct Planted {
  uint64_t DirsRemoved = 0, DirsAdded = 0, DirsRecased = 0;
  uint64_t FilesRemoved = 0, FilesAdded = 0, FilesResized = 0, FilesRecased = 0;
};

// Changes the copy in place; every kind of change is drawn at `rate` of its population.
Planted Mutate(Tree& b, std::vector<NameSet>& names, double rate, Random& random) {
  Planted planted;
  // Fixed before anything is added, so that directories appended below are neither changed again
  // nor chosen as parents.
  const size_t originalDirs = b.Dirs.size();
  for (size_t d = 0; d < originalDirs; ++d) {
    std::vector<FileNode> kept;
    for (FileNode& file : b.Dirs[d].Files) {
      // Each file meets at most one change: removal is drawn first, then resizing, then the change
      // of case.
      if (random.Chance(rate)) {
        ++planted.FilesRemoved;
        continue;
      }
      if (random.Chance(rate)) {
        const uint32_t size = file.Size;
        // A new draw can repeat the old size, most easily 0, and the file would then count as
        // resized without differing.
        while (file.Size == size)
          file.Size = RandomSize(random);
        ++planted.FilesResized;
      } else if (random.Chance(rate)) {
        file.Name = FlipAsciiCase(file.Name);
        ++planted.FilesRecased;
      }
      kept.push_back(std::move(file));
    }
    b.Dirs[d].Files = std::move(kept);
  }
  uint64_t totalFiles = 0;
  for (const DirNode& dir : b.Dirs)
    totalFiles += dir.Files.size();
  // Taken from what the removals left: 199500 files at 0.0025 give 498, the fraction dropped.
  const uint64_t adds = static_cast<uint64_t>(static_cast<double>(totalFiles) * rate);
  for (uint64_t i = 0; i < adds; ++i) {
    const size_t d = random.Below(originalDirs);
    // The sets still hold the names of removed files, so an added file cannot take one and undo a
    // removal.
    b.Dirs[d].Files.push_back({UniqueName(random, names[d]), RandomSize(random)});
    ++planted.FilesAdded;
  }
  // Removals and renames below the first level, so that one change stays a small share.
  for (size_t d = 1; d < originalDirs; ++d) {
    if (b.Dirs[d].Depth < 2) continue;
    if (random.Chance(rate)) {
      // Only marks the directory. Erasing it would shift the indices that names and the loops here
      // rely on.
      b.Dirs[d].Removed = true;
      ++planted.DirsRemoved;
    } else if (random.Chance(rate)) {
      b.Dirs[d].Name = FlipAsciiCase(b.Dirs[d].Name);
      ++planted.DirsRecased;
    }
  }
  const uint64_t dirAdds = static_cast<uint64_t>(static_cast<double>(originalDirs) * rate);
  for (uint64_t i = 0; i < dirAdds; ++i) {
    const int parent = static_cast<int>(random.Below(originalDirs));
    // A parent that is too deep uses up its turn, so fewer than dirAdds directories may be added.
    if (b.Dirs[parent].Depth >= kMaxDepth) continue;
    const int dir = b.AddDir(parent, UniqueName(random, names[parent]));
    names.emplace_back();
    for (uint64_t f = random.Below(8); f > 0; --f) {
      b.Dirs[dir].Files.push_back({UniqueName(random, names[dir]), RandomSize(random)});
    }
    if (random.Chance(0.3)) {
      // This nested directory is not counted in DirsAdded.
      b.AddDir(dir, UniqueName(random, names[dir]));
      names.emplace_back();
    }
    ++planted.DirsAdded;
  }
  return planted;
}

std::string ShapeStats(const Tree& tree) {
  // The map keeps the depths in ascending order for printing. The root is counted here but not in
  // the directory total, so the depths add up to one more.
  std::map<int, uint64_t> depths;
  size_t maxFanOut = 0, maxFiles = 0, dirsOver1000 = 0;
  uint64_t files = 0;
  for (const DirNode& dir : tree.Dirs) {
    ++depths[dir.Depth];
    maxFanOut = std::max(maxFanOut, dir.Children.size());
    maxFiles = std::max(maxFiles, dir.Files.size());
    if (dir.Files.size() >= 1000) ++dirsOver1000;
    files += dir.Files.size();
  }
  std::string text = "tree 1: " + std::to_string(tree.Dirs.size() - 1) + " directories, " +
                     std::to_string(files) + " files; largest fan-out " +
                     std::to_string(maxFanOut) + ", largest directory " + std::to_string(maxFiles) +
                     " files, " + std::to_string(dirsOver1000) +
                     " directories of 1000 files or more\ndirectories by depth:";
  for (const auto& [depth, count] : depths) {
    text += ' ';
    text += std::to_string(depth);
    text += ':';
    text += std::to_string(count);
  }
  return text;
}

}  // namespace

TreePair RandomPair(uint64_t dirs, uint64_t files, uint64_t seed) {
  Random random(seed);
  TreePair pair;
  // One set to start with, for the root, which the tree already holds at index 0.
  std::vector<NameSet> names(1);
  BuildDirectories(pair.A, names, dirs, random);
  AddFiles(pair.A, names, files, random);
  // Copied only when complete, so that indices and name sets fit both trees.
  pair.B = pair.A;
  // At this rate 200000 files lose about 500, and a similar number are resized.
  const Planted p = Mutate(pair.B, names, 0.0025, random);
  pair.Description = ShapeStats(pair.A) + "\nchanged in tree 2: directories removed " +
                     std::to_string(p.DirsRemoved) + ", added " + std::to_string(p.DirsAdded) +
                     ", renamed in case " + std::to_string(p.DirsRecased) + "; files removed " +
                     std::to_string(p.FilesRemoved) + ", added " + std::to_string(p.FilesAdded) +
                     ", resized " + std::to_string(p.FilesResized) + ", renamed in case " +
                     std::to_string(p.FilesRecased);
  return pair;
}

TreePair BigDirPair(uint64_t files) {
  TreePair pair;
  pair.KeepCreationOrder = true;
  const int a = pair.A.AddDir(0, "big");
  const int b = pair.B.AddDir(0, "big");
  for (uint64_t i = 0; i < files; ++i) {
    FileNode file{Format("file-%06llu.dat", i), static_cast<uint32_t>(i % 4097)};
    pair.A.Dirs[a].Files.push_back(file);
    // Remainders 500 and 1000 never meet in one file. The default 200000 files give 100 missing
    // and 100 resized.
    if (i % 2000 == 500) continue;
    // Changes only the local copy; tree 1 has its own already.
    if (i % 2000 == 1000) file.Size += 1;
    pair.B.Dirs[b].Files.push_back(file);
  }
  pair.Description = "big/: " + std::to_string(files) +
                     " files created in name order; tree 2 lacks every 2000th and has every "
                     "2000th (another) one resized";
  return pair;
}

TreePair SameNamePair(uint64_t count) {
  TreePair pair;
  for (uint64_t i = 0; i < count; ++i) {
    const std::string name = Format("pkg%05llu", i);
    const FileNode file{"main.c", static_cast<uint32_t>(i % 4096)};
    const int srcA = pair.A.AddDir(pair.A.AddDir(0, name), "src");
    pair.A.Dirs[srcA].Files.push_back(file);
    const int pkgB = pair.B.AddDir(0, name);
    // The package directory exists in both trees by now, so the difference is the missing src/ and
    // not its parent.
    if (i % 1000 == 7) continue;
    const int srcB = pair.B.AddDir(pkgB, "src");
    pair.B.Dirs[srcB].Files.push_back(file);
    if (i % 1000 == 3) pair.B.Dirs[srcB].Files.back().Size += 1;
  }
  pair.Description = std::to_string(count) +
                     " pkgNNNNN/src/main.c; tree 2 lacks every 1000th src/ and has every "
                     "1000th (another) main.c resized";
  return pair;
}

TreePair OneBelowEqualsPair(uint64_t count) {
  TreePair pair;
  for (uint64_t i = 0; i < count; ++i) {
    const std::string name = Format("p%05llu", i);
    const int a = pair.A.AddDir(0, name);
    const int b = pair.B.AddDir(0, name);
    pair.A.AddDir(a, "z");
    // With 60000 parents, tree 2 lacks p40000/z/ and tree 1 alone has p20000/a/.
    if (i != count * 2 / 3) pair.B.AddDir(b, "z");
    if (i == count / 3) pair.A.AddDir(a, "a");
  }
  pair.Description = std::to_string(count) +
                     " pNNNNN/z/ and one pNNNNN/a/: one level of equal names with one below "
                     "them all; tree 2 lacks the a/ and one z/";
  return pair;
}

TreePair ReversedTwinsPair(uint64_t count) {
  TreePair pair;
  for (uint64_t i = 0; i < count; ++i) {
    const std::string parent = Format("p%06llu", i);
    // Parents ascend while the names below them descend: with a count of 4, p000000 holds d000003
    // and p000003 holds d000000.
    const std::string lower = Format("d%06llu", count - 1 - i);
    const std::string upper = FlipAsciiCase(lower);
    const int a = pair.A.AddDir(0, parent);
    const int b = pair.B.AddDir(0, parent);
    pair.A.AddDir(a, lower);
    // Two names differing only in case share a parent, so writing this shape needs a
    // case-sensitive file system.
    pair.A.AddDir(a, upper);
    pair.B.AddDir(b, lower);
    if (i != count / 2) pair.B.AddDir(b, upper);
  }
  pair.Description = std::to_string(count) +
                     " parents holding dNNNNNN/ and DNNNNNN/, the names "
                     "descending: one level of " +
                     std::to_string(2 * count) +
                     " names in reverse order, each twice in two cases; tree 2 lacks one "
                     "DNNNNNN/";
  return pair;
}

TreePair CaseDirsPair(uint64_t count, uint64_t seed) {
  Random random(seed);
  TreePair pair;
  // One set for all groups, so no name is drawn twice in the whole tree.
  NameSet all;
  int groupA = 0, groupB = 0;
  for (uint64_t i = 0; i < count; ++i) {
    // Opens a new group every 200 names; the default 50000 make 250 groups.
    if (i % 200 == 0) {
      groupA = pair.A.AddDir(0, Format("grp%03llu", i / 200));
      groupB = pair.B.AddDir(0, Format("grp%03llu", i / 200));
    }
    const std::string name = UniqueName(random, all);
    pair.A.AddDir(groupA, name);
    pair.B.AddDir(groupB, FlipAsciiCase(name));
  }
  pair.Description = std::to_string(count) +
                     " directories in groups of 200, named in tree 2 with every letter in the "
                     "other case";
  return pair;
}

TreePair ChainPair(uint64_t depth, size_t nameBytes) {
  TreePair pair;
  pair.KeepCreationOrder = true;
  int a = 0, b = 0;
  for (uint64_t level = 1; level <= depth; ++level) {
    std::string name = Format("level-%04llu", level);
    // Pads level-0001 with 245 x's when nameBytes is 255; 0 leaves the name as it is.
    if (name.size() < nameBytes) name.append(nameBytes - name.size(), 'x');
    // The new directory becomes the parent of the next level.
    a = pair.A.AddDir(a, name);
    b = pair.B.AddDir(b, name);
    const FileNode file{"data.bin", static_cast<uint32_t>(level % 4096)};
    pair.A.Dirs[a].Files.push_back(file);
    pair.B.Dirs[b].Files.push_back(file);
    if (level == depth) pair.B.Dirs[b].Files.back().Size += 1;
    // For a depth of 3000, extra.bin lies at level 2000 and the resized file at level 3000.
    if (level == depth * 2 / 3) pair.B.Dirs[b].Files.push_back({"extra.bin", 1});
  }
  pair.Description = "a chain of " + std::to_string(depth) + " directories" +
                     (nameBytes > 0 ? " of " + std::to_string(nameBytes) + "-byte names" : "") +
                     " with data.bin in each; tree 2 has extra.bin at two thirds "
                     "of the depth and the deepest data.bin resized";
  return pair;
}

TreePair RecordsPair(uint64_t files, uint64_t seed) {
  Random random(seed);
  TreePair pair;
  // Rounds up, so 2500 files make three groups, the last with 500.
  const uint64_t groups = (files + 999) / 1000;
  for (uint64_t g = 0; g < groups; ++g) {
    const int a = pair.A.AddDir(0, Format("r%03llu", g));
    // Tree 2 gets the directory but no files, so each file is missing by itself rather than
    // covered by a missing directory.
    pair.B.AddDir(0, Format("r%03llu", g));
    NameSet names;
    for (uint64_t i = g * 1000; i < std::min(files, (g + 1) * 1000); ++i) {
      pair.A.Dirs[a].Files.push_back({UniqueName(random, names), RandomSize(random)});
    }
  }
  pair.Description = std::to_string(files) + " files in " + std::to_string(groups) +
                     " directories of tree 1, all of them missing in tree 2";
  return pair;
}

}  // namespace vantrel::bench
