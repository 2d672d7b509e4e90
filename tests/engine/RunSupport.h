#pragma once

// Trees, tables and readers shared by the tests of the scan, the directory comparison, the
// run, the report and the read problems. Header-only.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ComparisonRun.h"
#include "DirectoryScan.h"
#include "EntryTable.h"
#include "FileSystem.h"
#include "Session.h"
#include "TestSupport.h"

namespace vantrel::test {

// The example tree below root: root lists ".", "..", lib, b.txt (10 bytes), docs, A.txt
// (20 bytes), app in this order; app lists src, res, main.c; lib lists src; app/src lists
// util.
inline void AddExampleTree1(FakeFileSystem& fs, const std::string& root) {
  fs.AddDir(root + "lib/");
  fs.AddFile(root + "b.txt", 10);
  fs.AddDir(root + "docs/");
  fs.AddFile(root + "A.txt", 20);
  fs.AddDir(root + "app/");
  fs.AddDir(root + "app/src/");
  fs.AddDir(root + "app/res/");
  fs.AddFile(root + "app/main.c", 7);
  fs.AddDir(root + "lib/src/");
  fs.AddDir(root + "app/src/util/");
}

// The same tree on disk below the directory root (ending in "/").
inline void MakeExampleTree1(const std::string& root) {
  for (const char* dir : {"lib", "docs", "app", "app/src", "app/res", "lib/src", "app/src/util"})
    MakeDir(root + dir);
  WriteFile(root + "b.txt", std::string(10, 'b'));
  WriteFile(root + "A.txt", std::string(20, 'a'));
  WriteFile(root + "app/main.c", "int main;\n");
}

// Adds every directory of the list (paths relative to root, ending in "/") in list order.
inline void AddDirs(FakeFileSystem& fs, const std::string& root,
                    const std::vector<std::string>& dirs) {
  fs.AddDir(root);
  for (const auto& dir : dirs)
    fs.AddDir(root + dir);
}

// A table from (Name, Data) pairs in table order; an empty Name is a level marker.
inline EntryTable MakeTable(std::initializer_list<std::pair<std::string, int64_t>> entries) {
  EntryTable table;
  for (const auto& [name, data] : entries) {
    EntryRec& entry = table.Append();
    entry.Name = name;
    entry.Data = data;
  }
  return table;
}

// The directory table of the example tree /R/: app, docs and lib at level 1; res and src
// under app, src under lib at level 2; util under app/src at level 3.
inline EntryTable ExampleTable1() {
  return MakeTable({{"app", 0},
                    {"docs", 0},
                    {"lib", 0},
                    {"", 8},
                    {"res", 1},
                    {"src", 3},
                    {"src", 1},
                    {"", 10},
                    {"util", 7},
                    {"", 0}});
}

// "Name Data" for every entry, markers as " Data".
inline std::vector<std::string> Contents(const EntryTable& table) {
  std::vector<std::string> out;
  for (const EntryRec& entry : table)
    out.push_back(entry.Name + " " + std::to_string(entry.Data));
  return out;
}

inline std::vector<std::string> Strings(const OneBased<std::string>& list) {
  return std::vector<std::string>(list.begin(), list.end());
}

inline std::vector<std::string> Strings(const MatchedDirList& list) {
  std::vector<std::string> paths;
  for (int32_t i = 1; i <= list.Length(); ++i)
    paths.push_back(list.Path(i));
  return paths;
}

// The two paths of every one-line record ("does not exist in") of an error file, as
// "PATHA in PATHB", in file order. A line of any other shape is returned as it stands, so
// that a malformed record shows up in the comparison.
inline std::vector<std::string> MissingRecords(const std::string& file) {
  std::vector<std::string> out;
  const std::string middle = "   \"    does not exist in   \"   ";
  size_t start = 0;
  while (start < file.size()) {
    size_t end = file.find("\r\n", start);
    if (end == std::string::npos) end = file.size();
    std::string line = file.substr(start, end - start);
    start = end + 2;
    if (line.empty()) continue;
    size_t open = line.find("\"   ");
    size_t mid = line.find(middle);
    if (open == 11 && mid != std::string::npos && line.back() == '"') {
      size_t b = mid + middle.size();
      out.push_back(line.substr(open + 4, mid - open - 4) + " in " +
                    line.substr(b, line.size() - 1 - b));
    } else {
      out.push_back(line);
    }
  }
  return out;
}

// Chooses the two roots and runs a new comparison on them to its finish, as a front end's
// Select and Start do.
inline void StartRun(Session& S, const std::string& root1, const std::string& root2) {
  ChooseRoots(S, root1, root2);
  S.ProgressVisible = true;
  StartNewRun(S);
}

// The step-by-step single-precision sums start + share, start + 2 shares, ...
inline std::vector<float> Sums(float start, float share, int count) {
  std::vector<float> out;
  float value = start;
  for (int k = 0; k < count; ++k) {
    value = value + share;
    out.push_back(value);
  }
  return out;
}

// Appends a value unless it repeats the last one: the sequence of distinct values seen.
inline void NoteChange(std::vector<float>& seen, float value) {
  if (seen.empty() || seen.back() != value) seen.push_back(value);
}

}  // namespace vantrel::test
