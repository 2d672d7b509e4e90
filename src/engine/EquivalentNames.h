#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

struct Session;

// A name in its canonical decomposition (Unicode NFD), so that two names are canonically
// equivalent exactly when their canonical forms are the same bytes: "café" written with
// U+00E9 and written with "e" and U+0301 have one canonical form. A name that is not valid
// UTF-8 throughout is its own canonical form.
std::string CanonicalName(std::string_view name);

// The pairing of the files of one directory by equivalent names: canonically equivalent, and
// equal apart from letter case unless only exact names pair (CaseSensitive). Within each
// group of equivalent names a name pairs first with the byte-identical name of the other
// side, then the names left over pair in table order as far as they go, and the rest are
// missing, as case twins do. The tables need no order of their own.
class EquivalentPairing {
 public:
  // Pairs FileTable1 with FileTable2 of S, yielding now and then; false when a stop was seen.
  bool Pair(Session& S);
  // The partner in FileTable2 of entry i of FileTable1; 0 when it has none.
  int32_t Partner(int32_t i) const { return partners_[static_cast<size_t>(i)]; }

 private:
  std::vector<int32_t> partners_;  // by index in FileTable1
};

}  // namespace vantrel
