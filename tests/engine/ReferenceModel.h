#pragma once

// The reference model: the first-entry-pivot quicksort, the tree scan and the directory
// comparison written step by step, without any shortcut, stop or read problem. The engine's
// faster paths must agree with it exactly.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "TextCompare.h"

namespace vantrel::model {

struct Named {
  std::string Name;
  int Tag = 0;  // where the entry started, to tell equal names apart
};

// The first-entry-pivot quicksort's partition step. Table is indexed from 1 as the engine's
// tables are (a std::vector with index 0 unused, or an EntryTable); its entries have a Name.
template <typename Table>
int32_t Partition(Table& t, int32_t Lo, int32_t Hi) {
  auto Pivot = t[Lo];
  int32_t i = Lo;
  int32_t j = Hi;
  while (i < j) {
    while (!(TextCompare(t[i].Name, Pivot.Name) == 1 || i >= Hi))
      ++i;
    while (TextCompare(t[j].Name, Pivot.Name) == 1)
      --j;
    if (i < j) std::swap(t[i], t[j]);
  }
  t[Lo] = t[j];
  t[j] = Pivot;
  return j;
}

// The first-entry-pivot quicksort of entries Lo to Hi.
template <typename Table>
void Sort(Table& t, int32_t Lo, int32_t Hi) {
  // Recursion on the smaller side only, so that the model itself survives sorted input.
  while (Lo < Hi) {
    int32_t P = Partition(t, Lo, Hi);
    if (P - Lo < Hi - P) {
      Sort(t, Lo, P - 1);
      Lo = P + 1;
    } else {
      Sort(t, P + 1, Hi);
      Hi = P - 1;
    }
  }
}

// The tree scan and the directory comparison over an in-memory tree. A tree maps each directory's
// full path ("/R/" or "/R/app/") to its subdirectory names in listing order.
struct DirEntry {
  std::string Name;
  int64_t Data = 0;
  bool Matched = false;
};
using Tree = std::vector<std::pair<std::string, std::vector<std::string>>>;

inline std::string ParentPath(const std::string& Prefix, int32_t Index,
                              const std::vector<DirEntry>& t) {
  std::vector<std::string> names;
  for (int64_t k = t[Index].Data; k != 0; k = t[k].Data)
    names.push_back(t[k].Name);
  std::string path = Prefix;
  for (auto name = names.rbegin(); name != names.rend(); ++name)
    path += *name + "/";
  return path;
}

// Returns the table (1-based, index 0 unused) and sets FirstMarker.
inline std::vector<DirEntry> BuildDirTable(const Tree& tree, const std::string& Root,
                                           int32_t& FirstMarker) {
  std::map<std::string, const std::vector<std::string>*> children;
  for (const auto& [dir, names] : tree)
    children.emplace(dir, &names);
  const std::vector<std::string> none;
  std::vector<DirEntry> t(1);
  int32_t n = 0, cursor = 0, lastMarker = 0;
  std::string listPath = Root, parentPath = Root;
  bool rootDone = false, haveParent = false;
  for (;;) {
    auto listed = children.find(listPath);
    for (const auto& name : listed == children.end() ? none : *listed->second) {
      t.push_back({name, haveParent ? cursor : 0, false});
      ++n;
    }
    haveParent = true;
    if (!rootDone) {
      Sort(t, 1, n);
      t.push_back({});
      ++n;
      rootDone = true;
      lastMarker = FirstMarker = n;
    }
    if (++cursor >= n) return t;
    listPath = parentPath;
    if (t[cursor].Name.empty()) {
      Sort(t, lastMarker + 1, n);
      t.push_back({});
      ++n;
      t[lastMarker].Data = n;
      lastMarker = n;
      ++cursor;
    }
    if (cursor != 1 && t[cursor].Data != t[cursor - 1].Data) {
      listPath = ParentPath(Root, cursor, t);
      parentPath = listPath;
    }
    listPath += t[cursor].Name + "/";
  }
}

inline std::string RelativePath(int32_t k, const std::vector<DirEntry>& t) {
  return ParentPath("", k, t) + t[k].Name + "/";
}

inline int32_t FindDirEntry(const std::vector<DirEntry>& t, const DirEntry& Entry,
                            const std::string& Path, int32_t Lo, int32_t Hi) {
  if (Lo > Hi) return 0;
  int32_t Mid = (Lo + Hi) / 2;
  if (RelativePath(Mid, t) == Path) return Mid;
  if (TextCompare(t[Mid].Name, Entry.Name) != 0) {
    if (TextCompare(Entry.Name, t[Mid].Name) > 0) return FindDirEntry(t, Entry, Path, Mid + 1, Hi);
    return FindDirEntry(t, Entry, Path, Lo, Mid - 1);
  }
  int32_t Result = 0;
  int32_t k = Mid;
  while (TextCompare(t[k].Name, Entry.Name) == 0 && k > 1) {
    --k;
    if (RelativePath(k, t) == Path) Result = k;
  }
  k = Mid;
  while (TextCompare(t[k].Name, Entry.Name) == 0) {
    ++k;
    if (RelativePath(k, t) == Path) Result = k;
  }
  return Result;
}

struct DirComparison {
  std::vector<std::pair<std::string, std::string>> Missing;  // PathA, PathB in order
  std::vector<std::string> MatchedDirs;
};

inline DirComparison CompareDirTables(std::vector<DirEntry> t1, std::vector<DirEntry> t2,
                                      int32_t FirstMarker2, const std::string& Root1,
                                      const std::string& Root2) {
  DirComparison out;
  int32_t Marker2 = FirstMarker2, Low = 1;
  const int32_t count1 = static_cast<int32_t>(t1.size()) - 1;
  for (int32_t i = 1; i <= count1; ++i) {
    if (t1[i].Name.empty()) {
      if (t2[Marker2].Data != 0) {
        Low = Marker2 + 1;
        Marker2 = static_cast<int32_t>(t2[Marker2].Data);
      }
      continue;
    }
    if (t1[i].Data != 0 && !t1[t1[i].Data].Matched) continue;
    std::string parent = ParentPath("", i, t1);
    std::string path = parent + t1[i].Name + "/";
    int32_t k = FindDirEntry(t2, t1[i], path, Low, Marker2 - 1);
    if (k != 0) {
      t1[i].Matched = t2[k].Matched = true;
      out.MatchedDirs.push_back(path);
    } else {
      out.Missing.emplace_back(Root1 + path, Root2 + parent);
    }
  }
  const int32_t count2 = static_cast<int32_t>(t2.size()) - 1;
  for (int32_t i = 1; i <= count2; ++i) {
    if (t2[i].Name.empty() || (t2[i].Data != 0 && !t2[t2[i].Data].Matched) || t2[i].Matched)
      continue;
    std::string parent = ParentPath("", i, t2);
    out.Missing.emplace_back(Root2 + parent + t2[i].Name + "/", Root1 + parent);
  }
  return out;
}

}  // namespace vantrel::model
