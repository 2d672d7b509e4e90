#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// The directories found in both trees, numbered from 1 in the order found. Each holds its
// own name and the number of its parent among them (0 on the first level), not its whole
// path, so that a deep tree takes memory in proportion to its names; and the indices of its
// two sides in the directory tables.
class MatchedDirList {
 public:
  struct Dir {
    int32_t Parent = 0;
    std::string Name;
    int32_t Index[2] = {};  // in the directory tables of tree 1 and tree 2
  };

  void Append(int32_t parent, std::string name, int32_t index1, int32_t index2);
  const Dir& operator[](int32_t i) const { return dirs_[static_cast<size_t>(i) - 1]; }
  int32_t Length() const { return static_cast<int32_t>(dirs_.size()); }
  bool Empty() const { return dirs_.empty(); }
  void Erase();

  // The relative path of directory i: the names from the first level down, each followed
  // by "/".
  std::string Path(int32_t i) const;

  auto begin() const { return dirs_.begin(); }
  auto end() const { return dirs_.end(); }

 private:
  std::vector<Dir> dirs_;
};

// The paths of a list's directories one after another, each below a prefix (a root, or
// nothing), each made from the one before where it can: a directory's path is its parent's
// and its name, and in the order found the parent is most often the one of the directory
// before, or that directory itself. Going on from there costs the name, not the whole path.
class MatchedPathWalk {
 public:
  MatchedPathWalk(const MatchedDirList& list, std::string_view prefix);

  // Path, holding the path of the directory last walked to (at first the prefix alone, which
  // stands for directory 0), becomes that of directory i.
  void WalkTo(std::string& Path, int32_t i);
  // The same in the walk's own path.
  const std::string& Path(int32_t i) {
    WalkTo(path_, i);
    return path_;
  }

 private:
  const MatchedDirList& list_;
  const std::string prefix_;
  int32_t current_ = 0;  // whose path the walked path holds
  std::string path_;
};

}  // namespace vantrel
