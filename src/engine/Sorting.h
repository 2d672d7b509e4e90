#pragma once

#include <atomic>
#include <cstdint>

#include "EntryTable.h"

namespace vantrel {

struct Session;

// Puts entries Lo to Hi of a file table or of one level of a directory table in ascending
// TextCompare order of Name. The order is exactly that of the first-entry-pivot quicksort,
// equal names included, because the directory comparison's records follow it; the cost is
// O(n log^2 n) whatever the input. Long sorts yield every so often; a stop request, whether
// already set or seen at such a yield, abandons the sort with every entry still present once.
void SortTable(Session& S, EntryTable& Table, int32_t Lo, int32_t Hi);

// The same order without a session, for a thread of its own: it never yields, and Stop set
// abandons it as a stop request would.
void SortTableAlone(EntryTable& Table, int32_t Lo, int32_t Hi, const std::atomic<bool>& Stop);

}  // namespace vantrel
