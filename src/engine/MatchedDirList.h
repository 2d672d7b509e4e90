#pragma once

#include <cstdint>
#include <string>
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

// The relative paths of a list's directories one after another, each built from the one
// before where it can: a directory's path is its parent's and its name, and in the order found
// the parent is most often the one of the directory before, or that directory itself.
class MatchedPathWalk {
 public:
  explicit MatchedPathWalk(const MatchedDirList& list) : list_(list) {}

  // The relative path of directory i, for i rising.
  const std::string& Path(int32_t i);

 private:
  const MatchedDirList& list_;
  int32_t current_ = 0;  // whose path is in path_
  int32_t parent_ = 0;   // whose path is in parentPath_
  std::string path_;
  std::string parentPath_;
};

}  // namespace vantrel
