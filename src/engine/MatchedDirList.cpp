#include "MatchedDirList.h"

#include <utility>

#include "LinkedPath.h"

namespace vantrel {

void MatchedDirList::Append(int32_t parent, std::string name, int32_t index1, int32_t index2) {
  dirs_.push_back({parent, std::move(name), {index1, index2}});
}

void MatchedDirList::Erase() {
  std::vector<Dir>().swap(dirs_);
}

std::string MatchedDirList::Path(int32_t i) const {
  return LinkedPath(
      "", i, [this](int64_t k) { return (*this)[static_cast<int32_t>(k)].Parent; },
      [this](int64_t k) -> const std::string& { return (*this)[static_cast<int32_t>(k)].Name; });
}

const std::string& MatchedPathWalk::Path(int32_t i) {
  const int32_t parent = list_[i].Parent;
  if (parent != parent_) {
    if (parent == current_) {
      parentPath_ = std::move(path_);
    } else {
      parentPath_ = parent == 0 ? std::string() : list_.Path(parent);
    }
    parent_ = parent;
  }
  path_ = parentPath_;
  path_ += list_[i].Name;
  path_ += '/';
  current_ = i;
  return path_;
}

}  // namespace vantrel
