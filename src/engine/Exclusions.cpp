/*
 * Filters one directory listing by the run's patterns and tallies part of what it drops.
 */
#include "Exclusions.h"

#include <vector>

#include "FileSystem.h"
#include "Session.h"

namespace vantrel {

void RemoveExcluded(Session& S, Listing& listing, std::string_view RelDir, CountExcluded count) {
  if (S.Options.ExcludePatterns.empty()) return;
  auto excluded = [&](const ListedEntry& entry) {
    if (entry.Name == "." || entry.Name == "..") return false;
    const bool directory = entry.Kind == EntryKind::Directory;
    if (!S.Options.ExcludePatterns.Excludes(RelDir, entry.Name, directory)) return false;
    // With Files the bracket is false, so only non-directories count, unknown kinds included; the
    // entry is removed whether it counts or not.
    if (count == CountExcluded::All || directory == (count == CountExcluded::Directories)) {
      ++S.Result.ExcludedCount;
    }
    return true;
  };
  std::erase_if(listing.Entries, excluded);
}

}  // namespace vantrel
