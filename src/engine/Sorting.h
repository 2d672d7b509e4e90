#pragma once

#include <cstdint>

#include "EntryTable.h"

namespace vantrel {

struct Session;

// Puts entries Lo to Hi in ascending TextCompare order of Name with the designed quicksort
// (first entry as pivot), whose tie order the directory comparison depends on. A stop
// request met inside a partition abandons the sort; no entry is lost.
void SortFileTable(Session& S, EntryTable& Table, int32_t Lo, int32_t Hi);
void SortDirTable(Session& S, EntryTable& Table, int32_t Lo, int32_t Hi);

// One partition step; returns the pivot's final index, or 0 when a stop abandoned it.
int32_t PartitionFileTable(Session& S, EntryTable& Table, int32_t Lo, int32_t Hi);
int32_t PartitionDirTable(Session& S, EntryTable& Table, int32_t Lo, int32_t Hi);

}  // namespace vantrel
