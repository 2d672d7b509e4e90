#pragma once

#include <string_view>

#include "ExclusionPatterns.h"

namespace vantrel {

struct Session;
struct Listing;

// Which of the entries taken out of a listing count as excluded. Below the root the scan
// counts the directories it takes out, and the files are counted when the files of their
// directory are compared (only those of directories on both sides are).
enum class CountExcluded { All, Directories, Files };

// Takes the entries that S.Options.ExcludePatterns exclude out of a listing of a directory
// (relative path RelDir), and adds those it should count to S.Result.ExcludedCount.
void RemoveExcluded(Session& S, Listing& listing, std::string_view RelDir, CountExcluded count);

}  // namespace vantrel
