#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel {

// The one builder of a path from entries linked to their parents, as the directory tables
// and the list of matched directories hold them. Result becomes Prefix followed by the names
// of the chain from entry From up to the top, the topmost first, each followed by "/". The
// chain goes up through ParentOf(k) until it gives 0; NameOf(k) is entry k's name. GoOn() is
// asked before each entry of the chain is taken; once it says no, Result is left as it was
// and false is returned.
template <typename ParentOf, typename NameOf, typename GoOn>
bool BuildLinkedPath(std::string& Result, std::string_view Prefix, int64_t From, ParentOf parentOf,
                     NameOf nameOf, GoOn goOn) {
  // The chain is walked twice, for the length and then for the names, which are written from
  // the end back: that costs less than keeping the chain anywhere.
  size_t length = Prefix.size();
  for (int64_t k = From; k != 0; k = parentOf(k)) {
    if (!goOn()) return false;
    length += nameOf(k).size() + 1;
  }
  std::string path(length, '/');
  Prefix.copy(path.data(), Prefix.size());
  size_t end = length;
  for (int64_t k = From; k != 0; k = parentOf(k)) {
    const std::string& name = nameOf(k);
    end -= name.size() + 1;
    name.copy(path.data() + end, name.size());
  }
  Result = std::move(path);
  return true;
}

// The same without a way to give up.
template <typename ParentOf, typename NameOf>
std::string LinkedPath(std::string_view Prefix, int64_t From, ParentOf parentOf, NameOf nameOf) {
  std::string path;
  BuildLinkedPath(path, Prefix, From, parentOf, nameOf, [] { return true; });
  return path;
}

}  // namespace vantrel
