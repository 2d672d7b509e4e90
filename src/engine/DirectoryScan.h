#pragma once

#include <cstdint>
#include <string>

#include "EntryTable.h"

namespace vantrel {

struct Session;
struct TreeState;

// Reads the tree below Tree.RootPath breadth first into Tree.DirTable: sorted levels, each
// closed by a level marker, each entry linked to its parent; sets DirCount and FirstMarker.
// The root's own files are appended to Tree.FileTable. A root that cannot be listed is a
// problem of the run and ends it. The files of every directory below the root that could be
// listed are kept in Tree.Kept, by table index.
void BuildDirTable(Session& S, TreeState& Tree);

// Tells the file system Tree is read from that BuildDirTable will read it later, so that it
// may list the tree ahead meanwhile.
void AnnounceScan(Session& S, TreeState& Tree);

// Result = Prefix + the names of the entry's ancestors, level 1 first, each followed by "/".
// A stop request seen on the way leaves Result as it was.
void ParentPath(Session& S, std::string& Result, const std::string& Prefix, int32_t Index,
                const EntryTable& Table);

}  // namespace vantrel
