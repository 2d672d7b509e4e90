#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "EntryTable.h"
#include "FileSystem.h"

namespace vantrel {

class KeptFiles;
struct Session;

// Empties Table and fills it with the files of DirPath (every entry that is not a
// directory), sorted by name, with their lengths; sets Count. Returns false when the
// directory could not be listed: the problem is recorded and the table is left empty, and
// the caller must not compare it. RelDir is DirPath relative to its tree's root ("" for a
// root), against which the exclusion patterns are matched.
bool BuildFileTable(Session& S, EntryTable& Table, const std::string& DirPath, int32_t& Count,
                    std::string_view RelDir = {});

// The same from the files the scan kept of the directory at table index Index (which are
// then released), or by listing DirPath when none were kept.
bool TakeFileTable(Session& S, KeptFiles& Kept, int32_t Index, EntryTable& Table,
                   const std::string& DirPath, int32_t& Count, std::string_view RelDir = {});

// What BuildFileTable asks of the file system, for announcing its listings ahead.
ListRequest FileTableRequest(const Session& S);

}  // namespace vantrel
