/*
 * Tests the options stored in the run's result one after another, so the sentences keep the same
 * order whichever of them are on.
 */
#include "OptionsInForce.h"

#include "Quoting.h"
#include "Session.h"

namespace vantrel {

std::vector<std::string> OptionsInForce(const RunResult& result) {
  std::vector<std::string> options;
  if (result.Options.FollowLinks) options.push_back("Symbolic links followed");
  if (result.Options.CompareContents) options.push_back("Contents of files of equal sizes compared");
  if (result.Options.CompareTimes) {
    const int64_t tolerance = result.Options.TimeTolerance;
    // A tolerance of 1 gives "more than 1 second apart reported"; 0 and 2 take the plural.
    options.push_back("Modification times compared, more than " + std::to_string(tolerance) +
                      (tolerance == 1 ? " second" : " seconds") + " apart reported");
  }
  if (result.Options.CaseSensitive) {
    options.push_back("File names paired only when exactly the same");
  }
  if (result.Options.UnicodeEquivalent) {
    options.push_back("File names paired when canonically equivalent in Unicode (NFC and NFD)");
  }
  const std::vector<std::string>& patterns = result.Options.ExcludePatterns.Lines();
  // Depends on the patterns, not on the count, so patterns that left nothing out are still listed,
  // with "0 entries".
  if (!patterns.empty()) {
    // A pattern is shown as a name would be: one that could break the line is escaped.
    std::string shown;
    for (const std::string& pattern : patterns) {
      if (!shown.empty()) shown += ", ";
      shown += QuoteName(pattern);
    }
    const int64_t left = result.ExcludedCount;
    // One total covers all the patterns together. The std::string is needed because two plain
    // literals cannot be joined with +.
    options.push_back("Left out by " +
                      std::string(patterns.size() == 1 ? "the pattern " : "the patterns ") + shown +
                      ": " + std::to_string(left) + (left == 1 ? " entry" : " entries"));
  }
  return options;
}

}  // namespace vantrel
