#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

struct Session;
struct Listing;

// Patterns that keep entries out of a comparison, as if they did not exist on either side.
// A pattern without "/" is matched against every name, file or directory, at any depth; a
// pattern with "/" against the entry's path relative to its root, a directory's with a
// trailing "/", where "*", "?" and "[...]" do not match "/". Both use fnmatch(3); letter
// case counts.

// Whether Patterns exclude the entry Name of directory RelDir (relative to its root: "" for
// the root itself, otherwise ending in "/").
bool Excludes(const std::vector<std::string>& Patterns, std::string_view RelDir,
              std::string_view Name, bool IsDirectory);

// Which of the entries taken out of a listing count as excluded. Below the root the scan
// counts the directories it takes out, and the files are counted when the files of their
// directory are compared (only those of directories on both sides are).
enum class CountExcluded { All, Directories, Files };

// Takes the entries that S.Options.ExcludePatterns exclude out of a listing of a directory
// (relative path RelDir), and adds those it should count to S.Result.ExcludedCount.
void RemoveExcluded(Session& S, Listing& listing, std::string_view RelDir, CountExcluded count);

// The patterns of a file's text: one a line (a CR before the line feed is dropped); empty
// lines and lines beginning with "#" are ignored.
std::vector<std::string> ParsePatterns(std::string_view text);

// Reads a file of patterns and appends them to Patterns. Returns an empty string, or the
// path and the system's reason, or the path and the line of a NUL byte, which no pattern
// can hold (nothing is appended then).
std::string ReadPatternFile(const std::string& path, std::vector<std::string>& Patterns);

}  // namespace vantrel
