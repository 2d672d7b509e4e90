#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "EntryTable.h"
#include "FileSystem.h"

namespace vantrel {

struct RunOptions;
struct Session;
struct TreeState;

// Empties Tree.FileTable and fills it with the files of DirPath (every entry that is not a
// directory), sorted by name, with their lengths; sets Tree.FileCount. Returns false when the
// directory could not be listed: the problem is recorded and the table is left empty, and
// the caller must not compare it. RelDir is DirPath relative to its tree's root ("" for a
// root), against which the exclusion patterns are matched.
bool BuildFileTable(Session& S, TreeState& Tree, const std::string& DirPath,
                    std::string_view RelDir = {});

// The same from the files the scan kept in Tree.Kept of the directory at table index Index
// (which are then released), or by listing DirPath when none were kept.
bool TakeFileTable(Session& S, TreeState& Tree, int32_t Index, const std::string& DirPath,
                   std::string_view RelDir = {});

// What BuildFileTable asks of the file system, for announcing its listings ahead.
ListRequest FileTableRequest(const RunOptions& Options);

}  // namespace vantrel
