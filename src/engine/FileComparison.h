#pragma once

#include <cstdint>
#include <string>

#include "EntryTable.h"

namespace vantrel {

struct Session;

// Binary search of Table[Lo..Hi] for a name equal to Entry's apart from letter case;
// 0 when there is none or when a stop was requested (the caller tells them apart).
int32_t FindFileEntry(Session& S, EntryTable& Table, const EntryRec& Entry, int32_t Lo, int32_t Hi);

// Compares FileTable1 with FileTable2, the files of DirPath1 and DirPath2, and writes a
// record for every file on one side only, every pair of different lengths and, when the run
// compares times, every pair whose modification times are further apart than its tolerance
// (whatever their lengths; directories' own times are never compared). Files pair by
// name apart from case; among names equal apart from case in one directory, byte-identical
// names pair first and the rest in table order, as far as they go. The run's options narrow
// that to exact names (CaseSensitive) or widen it to canonically equivalent names
// (UnicodeEquivalent, EquivalentNames.h). When the run compares contents, every pair of equal
// lengths goes to the session's ContentComparison.
void CompareFileTables(Session& S, const std::string& DirPath1, const std::string& DirPath2);

}  // namespace vantrel
