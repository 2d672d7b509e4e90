#pragma once

#include <cstdint>
#include <string>

#include "EntryTable.h"

namespace vantrel {

class KeptFiles;
struct Session;

// Reads the tree below Root breadth first into Table: sorted levels, each closed by a level
// marker, each entry linked to its parent. The root's own files are appended to FileTable.
// A root that cannot be listed is a problem of the run and ends it. With Kept, the files of
// every directory below the root that could be listed are kept there, by table index.
void BuildDirTable(Session& S, EntryTable& Table, const std::string& Root, int32_t& DirCount,
                   int32_t& FirstMarker, EntryTable& FileTable, int32_t& FileCount,
                   KeptFiles* Kept = nullptr);

// Result = Prefix + the names of the entry's ancestors, level 1 first, each followed by "/".
// A stop request seen on the way leaves Result as it was.
void ParentPath(Session& S, std::string& Result, const std::string& Prefix, int32_t Index,
                const EntryTable& Table);

}  // namespace vantrel
