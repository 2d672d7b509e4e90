/*
 * Builds lists of names whose content and order depend only on the argument, so repeated runs sort
 * identical input.
 */
#include "SortShapes.h"

#include <cstdio>

namespace vantrel::bench {

std::vector<std::string> OneBelowEquals(int parents) {
  std::vector<std::string> names;
  for (int i = 0; i < parents; ++i) {
    names.push_back("z");
    // With 60000 parents the "a" follows the "z" of index 20000, well inside the run of equal
    // names.
    if (i == parents / 3) names.push_back("a");
  }
  return names;
}

std::vector<std::string> ReversedTwins(int pairs) {
  std::vector<std::string> names;
  char name[16];
  for (int i = pairs - 1; i >= 0; --i) {
    // Zero padding makes byte order agree with numeric order, up to 999,999 here.
    std::snprintf(name, sizeof name, "d%06d", i);
    names.push_back(name);
    name[0] = 'D';
    names.push_back(name);
  }
  return names;
}

std::vector<std::string> AscendingDistinct(int count) {
  std::vector<std::string> names;
  char name[16];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "f%07d", i);
    names.push_back(name);
  }
  return names;
}

std::vector<std::string> AscendingTwins(int pairs) {
  std::vector<std::string> names = ReversedTwins(pairs);
  return std::vector<std::string>(names.rbegin(), names.rend());
}

}  // namespace vantrel::bench
