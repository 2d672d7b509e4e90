#pragma once

// Straightforward versions of the designed algorithms, step by step and without any
// shortcut, kept as the model that the engine's faster paths must agree with.

#include <cstdint>
#include <string>
#include <vector>

#include "TextCompare.h"

namespace vantrel::model {

struct Named {
  std::string Name;
  int Tag = 0;  // where the entry started, to tell equal names apart
};

// Entries are 1-based as in the engine: index 0 is unused.
inline int32_t Partition(std::vector<Named>& t, int32_t Lo, int32_t Hi) {
  Named Pivot = t[Lo];
  int32_t i = Lo;
  int32_t j = Hi;
  while (i < j) {
    while (!(TextCompare(t[i].Name, Pivot.Name) == 1 || i >= Hi)) ++i;
    while (TextCompare(t[j].Name, Pivot.Name) == 1) --j;
    if (i < j) std::swap(t[i], t[j]);
  }
  t[Lo] = t[j];
  t[j] = Pivot;
  return j;
}

inline void Sort(std::vector<Named>& t, int32_t Lo, int32_t Hi) {
  // Recursion on the smaller side only, so that the model itself survives sorted input.
  while (Lo < Hi) {
    int32_t P = Partition(t, Lo, Hi);
    if (P - Lo < Hi - P) {
      Sort(t, Lo, P - 1);
      Lo = P + 1;
    } else {
      Sort(t, P + 1, Hi);
      Hi = P - 1;
    }
  }
}

}  // namespace vantrel::model
