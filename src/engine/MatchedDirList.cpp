/*
 * Stores matched directories as names linked by parent numbers and joins them into paths on
 * demand; a walk reuses the path it made last.
 */
#include "MatchedDirList.h"

#include <utility>

#include "LinkedPath.h"

namespace vantrel {

void MatchedDirList::Append(int32_t parent, std::string name, int32_t index1, int32_t index2) {
  dirs_.push_back({parent, std::move(name), {index1, index2}});
}

void MatchedDirList::Erase() {
  // Swapping with an empty vector frees the storage, which clear() would keep.
  std::vector<Dir>().swap(dirs_);
}

std::string MatchedDirList::Path(int32_t i) const {
  return LinkedPath(
      "", i, [this](int64_t k) { return (*this)[static_cast<int32_t>(k)].Parent; },
      [this](int64_t k) -> const std::string& { return (*this)[static_cast<int32_t>(k)].Name; });
}

MatchedPathWalk::MatchedPathWalk(const MatchedDirList& list, std::string_view prefix)
    : list_(list), prefix_(prefix), path_(prefix) {}

void MatchedPathWalk::WalkTo(std::string& Path, int32_t i) {
  const int32_t parent = list_[i].Parent;
  // Directory 0 has no entry to look up, hence the first test. Going from "a/b/" to its sibling
  // "c" cuts two characters, leaving "a/".
  if (current_ != 0 && parent == list_[current_].Parent) {
    Path.resize(Path.size() - list_[current_].Name.size() - 1);
  } else if (parent != current_) {
    Path = prefix_;
    if (parent != 0) Path += list_.Path(parent);
  }
  Path += list_[i].Name;
  Path += '/';
  current_ = i;
}

}  // namespace vantrel
