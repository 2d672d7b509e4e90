#pragma once

#include <string>
#include <vector>

#include "TreeModel.h"

namespace vantrel::bench {

// Writes the planted-records file: the two roots, the count of each kind and one
// tab-separated line per record. Written beside the target and renamed over it.
bool WritePlanted(const std::string& path, const std::string& root1, const std::string& root2,
                  const std::string& description, const std::vector<PlantedRecord>& records);

// Checks a report against a planted-records file: the same records of each kind, as a
// multiset, numbered 1, 2, 3, ... within each kind. Prints a summary; returns the exit code
// (0 when everything matches, 1 when not, 2 when a file cannot be read).
int VerifyReport(const std::string& plantedPath, const std::string& reportPath);

}  // namespace vantrel::bench
