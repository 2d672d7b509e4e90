#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vantrel {

// One glob of a pattern, within a name or one step of a path: "*" matches any run of
// characters, "?" one character, "[...]" one of a set ("[!...]" or "[^...]" one outside it,
// ranges by code point, "[:alpha:]" and the other ASCII classes), and "\" takes the next
// character as it is. Characters are UTF-8 code points; a byte that is not valid UTF-8 is
// one character of its own. Letter case counts, and nothing depends on the locale.
class Glob {
 public:
  explicit Glob(std::string_view pattern);
  bool Matches(std::string_view text) const;
  // The text it matches, when it holds no wildcard.
  bool IsLiteral() const { return shape_ == Shape::Literal; }
  // Whether it is "*" and a text without wildcards, which Literal() then holds.
  bool IsSuffix() const { return shape_ == Shape::Suffix; }
  const std::string& Literal() const { return literal_; }

 private:
  struct Token {
    enum class Kind : uint8_t { Char, AnyChar, AnyRun, Set };
    Kind Is;
    uint32_t Code = 0;  // Char: the character; Set: the index in sets_
  };
  struct CharSet {
    bool Negated = false;
    std::vector<std::pair<uint32_t, uint32_t>> Ranges;
    std::vector<int (*)(int)> Classes;
    bool Contains(uint32_t c) const;
  };
  enum class Shape { Literal, Suffix, Prefix, General };
  static bool ReadSet(std::string_view pattern, size_t& at, CharSet& set);
  bool MatchesTokens(std::string_view text) const;

  Shape shape_ = Shape::General;
  std::string literal_;  // Literal: the whole text; Suffix, Prefix: the part without "*"
  std::vector<Token> tokens_;
  std::vector<CharSet> sets_;
};

// Patterns that keep entries out of a comparison, as if they did not exist on either side,
// read as .gitignore and rsync users read them:
// - a pattern ending in "/" matches directories only, and that alone does not anchor it;
// - a pattern with no other "/" is matched against every name, of a file or a directory, at
//   any depth ("*.o", ".git", "build/");
// - a pattern with a "/" at its start or in its middle is matched against the entry's path
//   relative to its root ("/build" only at the top, "doc/*.html" directly in doc);
// - in a path, a step "**" matches any number of directories ("**/tmp/" at any depth,
//   "src/**/*.o" at any depth below src, "cache/**" everything inside cache), and the
//   wildcards of a step never match "/".
// The patterns are compiled once, split by kind; matching is const and touches nothing
// shared, so any thread may ask. A refused pattern (PatternRefusal) matches nothing.
class ExclusionPatterns {
 public:
  ExclusionPatterns() = default;
  explicit ExclusionPatterns(std::vector<std::string> lines);

  // The patterns as given.
  const std::vector<std::string>& Lines() const { return lines_; }
  bool empty() const { return lines_.empty(); }

  // Whether the entry Name of directory RelDir (relative to its root: "" for the root
  // itself, otherwise ending in "/") is excluded.
  bool Excludes(std::string_view RelDir, std::string_view Name, bool IsDirectory) const;

 private:
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using NameSet = std::unordered_set<std::string, NameHash, std::equal_to<>>;
  struct NamePattern {
    Glob Name;
    bool DirectoriesOnly;
  };
  // The steps of an anchored pattern, an empty one standing for "**".
  struct PathPattern {
    std::vector<std::optional<Glob>> Steps;
    bool DirectoriesOnly = false;
    size_t Depth = 0;  // the number of steps of every path it matches; 0: any
  };
  // A set of byte values, for ruling names out at a glance.
  class ByteSet {
   public:
    void Add(unsigned char c) { bits_[c >> 6] |= uint64_t{1} << (c & 63); }
    bool Has(unsigned char c) const { return (bits_[c >> 6] >> (c & 63) & 1) != 0; }

   private:
    uint64_t bits_[4] = {};
  };
  void Add(std::string_view pattern);
  bool ExcludesName(std::string_view Name, bool IsDirectory) const;
  static bool MatchesPath(const PathPattern& pattern, std::string_view RelDir,
                          std::string_view Name);

  std::vector<std::string> lines_;
  NameSet names_;           // names without wildcards, of any entry
  NameSet directoryNames_;  // and of directories only
  // What most names are ruled out by before a set is looked up or a glob matched: the first
  // bytes and the lengths (up to 63 and more) of the names without wildcards, and the last
  // bytes of the "*.ext" shapes, which are matched apart from the other globs.
  ByteSet literalFirst_;
  uint64_t literalLengths_ = 0;
  ByteSet suffixLast_;
  std::vector<NamePattern> suffixes_;
  std::vector<NamePattern> nameGlobs_;
  std::vector<PathPattern> paths_;
};

// Why Pattern cannot be used as an exclusion, or "" when it can: a pattern beginning with
// "!" would re-include what another one excludes, which exclusions cannot do.
std::string PatternRefusal(std::string_view pattern);

// The patterns of a file's text: one a line (a CR before the line feed is dropped); empty
// lines and lines beginning with "#" are ignored. Visit gets each pattern and its line
// number, counted from 1.
void ForEachPattern(std::string_view text,
                    const std::function<void(std::string_view pattern, int line)>& Visit);
std::vector<std::string> ParsePatterns(std::string_view text);

// Reads a file of patterns and appends them to Patterns. Returns an empty string, or a
// message: that the file cannot be read and the system's reason, that a line holds a NUL
// byte, which no name can, or "FILE:LINE: " and why the pattern of that line is refused
// (nothing is appended then).
std::string ReadPatternFile(const std::string& path, std::vector<std::string>& Patterns);

}  // namespace vantrel
