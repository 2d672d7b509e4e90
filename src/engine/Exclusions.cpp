#include "Exclusions.h"

#include <fnmatch.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "FileSystem.h"
#include "Session.h"

namespace vantrel {
namespace {

bool Matches(const std::string& pattern, const std::string& text, int flags) {
  return fnmatch(pattern.c_str(), text.c_str(), flags) == 0;
}

}  // namespace

bool Excludes(const std::vector<std::string>& Patterns, std::string_view RelDir,
              std::string_view Name, bool IsDirectory) {
  const std::string name(Name);
  std::string path;  // built only when a pattern needs it
  for (const std::string& pattern : Patterns) {
    if (pattern.find('/') == std::string::npos) {
      if (Matches(pattern, name, 0)) return true;
      continue;
    }
    if (path.empty()) {
      path.append(RelDir).append(Name);
      if (IsDirectory) path += '/';
    }
    if (Matches(pattern, path, FNM_PATHNAME)) return true;
  }
  return false;
}

void RemoveExcluded(Session& S, Listing& listing, std::string_view RelDir, CountExcluded count) {
  if (S.Options.ExcludePatterns.empty()) return;
  auto excluded = [&](const ListedEntry& entry) {
    if (entry.Name == "." || entry.Name == "..") return false;
    const bool directory = entry.Kind == EntryKind::Directory;
    if (!Excludes(S.Options.ExcludePatterns, RelDir, entry.Name, directory)) return false;
    if (count == CountExcluded::All || directory == (count == CountExcluded::Directories)) {
      ++S.Result.ExcludedCount;
    }
    return true;
  };
  std::erase_if(listing.Entries, excluded);
}

std::vector<std::string> ParsePatterns(std::string_view text) {
  std::vector<std::string> patterns;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    patterns.emplace_back(line);
  }
  return patterns;
}

std::string ReadPatternFile(const std::string& path, std::vector<std::string>& Patterns) {
  std::FILE* file = std::fopen(path.c_str(), "rbe");
  if (!file) return path + ": " + ErrorText(errno);
  std::string text;
  char buffer[64 * 1024];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
    text.append(buffer, got);
  const int error = std::ferror(file) ? (errno ? errno : EIO) : 0;
  std::fclose(file);
  if (error != 0) return path + ": " + ErrorText(error);
  // A pattern reaches fnmatch as a C string, which a NUL byte would cut short.
  if (const size_t nul = text.find('\0'); nul != std::string::npos) {
    const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<ptrdiff_t>(nul), '\n');
    return path + ": line " + std::to_string(line) + " holds a NUL byte";
  }
  for (std::string& pattern : ParsePatterns(text))
    Patterns.push_back(std::move(pattern));
  return {};
}

}  // namespace vantrel
