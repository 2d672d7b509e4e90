/*
 * Pairs the files of two tables whose names are equivalent in Unicode. Pair turns each name into a
 * key, collects the table indices that share a key into groups, and has PairGroup match the
 * indices within each group. The result stays in partners_, so it is complete only after Pair has
 * returned true.
 */
#include "EquivalentNames.h"

#include <utf8proc.h>

#include <cstdlib>
#include <memory>
#include <unordered_map>

#include "Session.h"
#include "TextCompare.h"

namespace vantrel {
namespace {

// Names looked at between two yields.
constexpr int kNamesPerYield = 1024;

bool Ascii(std::string_view name) {
  for (char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// What equivalent names have in common.
std::string PairingKey(std::string_view name, bool exactCase) {
  // Case is folded on the canonical form, so both spellings of an accented letter reach LowerCase
  // as the same bytes.
  std::string canonical = CanonicalName(name);
  return exactCase ? canonical : LowerCase(canonical);
}

// The names of one group of equivalent names, by table index on each side, in table order.
struct Group {
  std::vector<int32_t> Names1;
  std::vector<int32_t> Names2;
};

// Pairs one group: byte-identical names first, then the rest in table order.
void PairGroup(const Group& group, const EntryTable& T1, const EntryTable& T2,
               std::vector<int32_t>& partners) {
  if (group.Names1.size() == 1 && group.Names2.size() == 1) {
    partners[static_cast<size_t>(group.Names1[0])] = group.Names2[0];
    return;
  }
  // The keys are views of the names in T2, so T2 must not change while this map is in use.
  std::unordered_map<std::string_view, size_t> byName;
  for (size_t n = 0; n < group.Names2.size(); ++n)
    byName.emplace(T2[group.Names2[n]].Name, n);
  std::vector<bool> taken(group.Names2.size(), false);
  for (int32_t i : group.Names1) {
    auto same = byName.find(T1[i].Name);
    if (same == byName.end()) continue;
    taken[same->second] = true;
    partners[static_cast<size_t>(i)] = group.Names2[same->second];
  }
  // Example: Names1 {3, 5}, Names2 {4, 7}, and entry 5 has the very name of entry 4. The first
  // pass pairs 5 with 4, so here 3 skips the taken 4 and gets 7.
  size_t n = 0;
  for (int32_t i : group.Names1) {
    if (partners[static_cast<size_t>(i)] != 0) continue;
    while (n < taken.size() && taken[n])
      ++n;
    if (n == taken.size()) break;
    taken[n] = true;
    partners[static_cast<size_t>(i)] = group.Names2[n];
  }
}

}  // namespace

std::string CanonicalName(std::string_view name) {
  // ASCII text is its own decomposition, so the library call and its allocation are spared.
  if (Ascii(name)) return std::string(name);
  utf8proc_uint8_t* decomposed = nullptr;
  const utf8proc_ssize_t length =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(name.data()),
                   static_cast<utf8proc_ssize_t>(name.size()), &decomposed,
                   static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_DECOMPOSE));
  if (length < 0) return std::string(name);
  // utf8proc_map allocates its result with malloc, so it has to be released with free.
  const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(decomposed, &std::free);
  return std::string(reinterpret_cast<const char*>(decomposed), static_cast<size_t>(length));
}

bool EquivalentPairing::Pair(Session& S) {
  const EntryTable& T1 = S.Tree[0].FileTable;
  const EntryTable& T2 = S.Tree[1].FileTable;
  const int32_t count1 = S.Tree[0].FileCount;
  const int32_t count2 = S.Tree[1].FileCount;
  const bool exactCase = S.Options.CaseSensitive;
  int steps = 0;
  auto goOn = [&] {
    if (++steps == kNamesPerYield) {
      steps = 0;
      Yield(S);
    }
    return !S.StopRequested;
  };

  // Table indices start at 1, which leaves slot 0 unused and lets 0 mean "no partner".
  partners_.assign(static_cast<size_t>(count1) + 1, 0);
  std::unordered_map<std::string, size_t> groupOf;
  std::vector<Group> groups;
  for (int32_t k = 1; k <= count2; ++k) {
    if (!goOn()) return false;
    auto [at, added] = groupOf.try_emplace(PairingKey(T2[k].Name, exactCase), groups.size());
    if (added) groups.emplace_back();
    groups[at->second].Names2.push_back(k);
  }
  for (int32_t i = 1; i <= count1; ++i) {
    if (!goOn()) return false;
    auto at = groupOf.find(PairingKey(T1[i].Name, exactCase));
    if (at != groupOf.end()) groups[at->second].Names1.push_back(i);
  }
  for (const Group& group : groups) {
    if (!goOn()) return false;
    if (!group.Names1.empty()) PairGroup(group, T1, T2, partners_);
  }
  return true;
}

}  // namespace vantrel
