#pragma once

#include <cstdint>
#include <string>

#include "EntryTable.h"

namespace vantrel {

struct Session;

// Walks DirTable1 level by level against the same level of DirTable2: reports the topmost
// directories present on one side only and fills MatchedDirs with the relative paths found
// on both. Both tables are emptied once walked.
void CompareDirTables(Session& S);

// The entry of Table[Lo..Hi] (or of the run of equal names around it) whose relative path is
// exactly that of Entry: of its name exactly, and whose parent is entry Parent of Table (0 on
// the first level). 0 when there is none or when a stop was requested.
int32_t FindDirEntry(Session& S, EntryTable& Table, const EntryRec& Entry, int64_t Parent,
                     int32_t Lo, int32_t Hi);

}  // namespace vantrel
