/*
 * Decides which entries of a directory tree are left out, from patterns written one per line.
 * ReadPatternFile or ParsePatterns collects the lines, and the ExclusionPatterns constructor sorts
 * them into patterns for a name at any depth and patterns for a whole path, compiling each name or
 * path step into a Glob. RequestExcludes cuts the root off a directory path and asks Excludes,
 * which tries the name patterns first and then the paths of a fitting depth. Literal names and
 * suffixes are screened by their bytes before anything is compared in full.
 */
#include "ExclusionPatterns.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <utility>

#include "FileSystem.h"
#include "Utf8.h"

namespace vantrel {

// Both ends of a range belong to it, so a range written backwards, such as "z-a", holds nothing.
// The classes are asked about ASCII only. Negation is applied last, to the combined result, so a
// negated set also accepts bytes that are not valid UTF-8.
bool Glob::CharSet::Contains(uint32_t c) const {
  bool in = std::any_of(Ranges.begin(), Ranges.end(),
                        [c](const auto& r) { return c >= r.first && c <= r.second; });
  if (!in && c < 0x80) {
    in = std::any_of(Classes.begin(), Classes.end(),
                     [c](int (*is)(int)) { return is(static_cast<int>(c)) != 0; });
  }
  return in != Negated;
}

namespace {

// The ASCII character classes of "[[:name:]]", by rule rather than by the C library's
// tables, which follow the locale. An unknown class holds nothing.
using CharClass = int (*)(int);

bool Upper(int c) {
  return c >= 'A' && c <= 'Z';
}
bool Lower(int c) {
  return c >= 'a' && c <= 'z';
}
bool Digit(int c) {
  return c >= '0' && c <= '9';
}
bool Alnum(int c) {
  return Upper(c) || Lower(c) || Digit(c);
}
// The visible ASCII characters, 0x21 to 0x7E, without the space; "punct" is these less the letters
// and digits.
bool Graph(int c) {
  return c > 0x20 && c < 0x7F;
}

// Because an unknown name yields a class that is false for every character, "[[:nosuch:]]" matches
// nothing and "[![:nosuch:]]" matches any character. In "xdigit", or-ing 0x20 folds upper case to
// lower: "F" is 0x46 and becomes 0x66, "f".
CharClass NamedClass(std::string_view name) {
  static const std::pair<std::string_view, CharClass> kClasses[] = {
      {"alnum", [](int c) -> int { return Alnum(c); }},
      {"alpha", [](int c) -> int { return Upper(c) || Lower(c); }},
      {"blank", [](int c) -> int { return c == ' ' || c == '\t'; }},
      {"cntrl", [](int c) -> int { return c < 0x20 || c == 0x7F; }},
      {"digit", [](int c) -> int { return Digit(c); }},
      {"graph", [](int c) -> int { return Graph(c); }},
      {"lower", [](int c) -> int { return Lower(c); }},
      {"print", [](int c) -> int { return c >= 0x20 && c < 0x7F; }},
      {"punct", [](int c) -> int { return Graph(c) && !Alnum(c); }},
      {"space", [](int c) -> int { return c == ' ' || (c >= '\t' && c <= '\r'); }},
      {"upper", [](int c) -> int { return Upper(c); }},
      {"xdigit", [](int c) -> int { return Digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }},
  };
  for (const auto& [known, is] : kClasses) {
    if (known == name) return is;
  }
  return [](int) -> int { return 0; };
}

// The character at text[pos], pos moved past it; a byte that does not begin a UTF-8
// character is one of its own, above every code point.
uint32_t NextChar(std::string_view text, size_t& pos) {
  uint32_t code;
  const size_t length = CharLength(text, pos, code);
  // Byte 0xFF becomes 0x1100FF, while the last code point is 0x10FFFF, so a broken byte equals
  // only the same broken byte. Moving on by one byte also guarantees progress; pos has to be
  // inside the text.
  if (length == 0) return 0x110000 + static_cast<unsigned char>(text[pos++]);
  pos += length;
  return code;
}

// The same, taken as it is after a backslash.
uint32_t TakeChar(std::string_view text, size_t& pos) {
  // A backslash at the very end has nothing to escape and stands for itself.
  if (text[pos] == '\\' && pos + 1 < text.size()) ++pos;
  return NextChar(text, pos);
}

}  // namespace

// A set runs from the "[" before at to the first "]" that is not its first member; without
// one, there is no set and the "[" is itself.
bool Glob::ReadSet(std::string_view pattern, size_t& at, CharSet& set) {
  if (at < pattern.size() && (pattern[at] == '!' || pattern[at] == '^')) {
    set.Negated = true;
    ++at;
  }
  // "first" is set again after the negation sign, so "[]a]" and "[!]a]" both have "]" as a member.
  for (bool first = true; at < pattern.size(); first = false) {
    if (pattern[at] == ']' && !first) {
      ++at;
      return true;
    }
    if (pattern.substr(at, 2) == "[:") {
      // Without a closing ":]" the "[" is an ordinary member and is read below.
      const size_t end = pattern.find(":]", at + 2);
      if (end != std::string_view::npos) {
        set.Classes.push_back(NamedClass(pattern.substr(at + 2, end - at - 2)));
        at = end + 2;
        continue;
      }
    }
    const uint32_t low = TakeChar(pattern, at);
    uint32_t high = low;
    // A "-" makes a range only between two members. In "[a-]" the next character is the closing
    // bracket, so the set holds "a" and "-".
    if (at + 1 < pattern.size() && pattern[at] == '-' && pattern[at + 1] != ']') {
      ++at;
      high = TakeChar(pattern, at);
    }
    set.Ranges.emplace_back(low, high);
  }
  // By now at has moved and set may be partly filled; the constructor passes copies it can drop,
  // and takes the "[" as a plain character.
  return false;
}

// Compiles the pattern into tokens and, alongside, gathers the plain characters without their
// backslashes in literal_. That string is what Matches compares for the simple shapes; for "a*b"
// it would be "ab", which means nothing by itself, so such a pattern has to go through the tokens.
Glob::Glob(std::string_view pattern) {
  size_t pos = 0;
  while (pos < pattern.size()) {
    const char c = pattern[pos];
    CharSet set;
    size_t afterSet = pos + 1;
    if (c == '*') {
      // "**" inside a step is one "*".
      if (tokens_.empty() || tokens_.back().Is != Token::Kind::AnyRun) {
        tokens_.push_back({Token::Kind::AnyRun});
      }
      ++pos;
    } else if (c == '?') {
      tokens_.push_back({Token::Kind::AnyChar});
      ++pos;
    } else if (c == '[' && ReadSet(pattern, afterSet, set)) {
      // The token holds the index its set is about to get, so it has to be added before the set
      // is.
      tokens_.push_back({Token::Kind::Set, static_cast<uint32_t>(sets_.size())});
      sets_.push_back(std::move(set));
      pos = afterSet;
    } else {
      // The start is worked out before TakeChar moves pos, and skips an escaping backslash: "\*"
      // gives a plain "*" token and the literal "*".
      const size_t start = c == '\\' && pos + 1 < pattern.size() ? pos + 1 : pos;
      tokens_.push_back({Token::Kind::Char, TakeChar(pattern, pos)});
      literal_.append(pattern.substr(start, pos - start));
    }
  }
  // The common shapes, a name, "*.ext" and "name*", are compared as plain text.
  auto onlyChars = [](auto begin, auto end) {
    return std::all_of(begin, end, [](const Token& t) { return t.Is == Token::Kind::Char; });
  };
  const bool startsWithRun = !tokens_.empty() && tokens_.front().Is == Token::Kind::AnyRun;
  const bool endsWithRun = !tokens_.empty() && tokens_.back().Is == Token::Kind::AnyRun;
  // An empty pattern also ends here and matches only an empty text.
  if (onlyChars(tokens_.begin(), tokens_.end())) {
    shape_ = Shape::Literal;
  } else if (startsWithRun && onlyChars(tokens_.begin() + 1, tokens_.end())) {
    shape_ = Shape::Suffix;
  } else if (endsWithRun && onlyChars(tokens_.begin(), tokens_.end() - 1)) {
    shape_ = Shape::Prefix;
  }
}

// The simple shapes compare bytes directly, with no decoding of UTF-8.
bool Glob::Matches(std::string_view text) const {
  switch (shape_) {
    case Shape::Literal:
      return text == literal_;
    case Shape::Suffix:
      return text.ends_with(literal_);
    case Shape::Prefix:
      return text.starts_with(literal_);
    case Shape::General:
      break;
  }
  return MatchesTokens(text);
}

// Greedy, going back only to the last "*": each "*" takes as little as it can, and on a
// mismatch the last one takes one character more. Linear in the text for each "*".
bool Glob::MatchesTokens(std::string_view text) const {
  constexpr size_t kNone = static_cast<size_t>(-1);
  size_t t = 0;
  size_t p = 0;
  size_t runToken = kNone;
  size_t runText = 0;
  while (t < text.size()) {
    if (p < tokens_.size()) {
      const Token& token = tokens_[p];
      if (token.Is == Token::Kind::AnyRun) {
        // A new "*" replaces the older one as the place to go back to; at first it takes nothing.
        runToken = p++;
        runText = t;
        continue;
      }
      size_t next = t;
      const uint32_t c = NextChar(text, next);
      if (token.Is == Token::Kind::AnyChar || (token.Is == Token::Kind::Char && token.Code == c) ||
          (token.Is == Token::Kind::Set && sets_[token.Code].Contains(c))) {
        ++p;
        t = next;
        continue;
      }
    }
    // Reached on a mismatch and also when the tokens run out before the text.
    if (runToken == kNone) return false;
    p = runToken + 1;
    // Moves by a whole character, so a run never ends in the middle of a UTF-8 sequence.
    NextChar(text, runText);
    t = runText;
  }
  // The text is used up; what is left of the pattern may only be "*", which matches nothing as
  // well.
  while (p < tokens_.size() && tokens_[p].Is == Token::Kind::AnyRun)
    ++p;
  return p == tokens_.size();
}

// The lines are kept as given, refused ones included, because ListRequest compares requests by
// them. The loop reads lines_, as the parameter has been moved from.
ExclusionPatterns::ExclusionPatterns(std::vector<std::string> lines) : lines_(std::move(lines)) {
  for (const std::string& line : lines_)
    Add(line);
}

// The order of the steps matters. Trailing slashes go first, so "build/" is a directory name at
// any depth; a slash still there ties the pattern to the root, so "/build" and "a/b" are paths.
// Leading slashes go only after that test, or "/build" would lose its tie.
void ExclusionPatterns::Add(std::string_view pattern) {
  if (!PatternRefusal(pattern).empty()) return;
  const bool directoriesOnly = pattern.ends_with('/');
  while (pattern.ends_with('/'))
    pattern.remove_suffix(1);
  const bool anchored = pattern.find('/') != std::string_view::npos;
  while (pattern.starts_with('/'))
    pattern.remove_prefix(1);
  if (pattern.empty()) return;  // "/" names no entry

  if (!anchored) {
    Glob name(pattern);
    const std::string& literal = name.Literal();
    if (name.IsLiteral()) {
      literalFirst_.Add(static_cast<unsigned char>(literal.front()));
      // One bit per length: "build" sets bit 5. Names of 63 bytes and more share bit 63, which
      // keeps the shift within the 64 bits.
      literalLengths_ |= uint64_t{1} << std::min<size_t>(literal.size(), 63);
      (directoriesOnly ? directoryNames_ : names_).insert(literal);
    } else if (name.IsSuffix() && !literal.empty()) {
      // literal refers into name, so its last byte has to be read before name is moved away.
      suffixLast_.Add(static_cast<unsigned char>(literal.back()));
      suffixes_.push_back({std::move(name), directoriesOnly});
    } else {
      // Holds the prefixes, the general globs and "*", whose empty literal has no last byte to
      // screen by.
      nameGlobs_.push_back({std::move(name), directoriesOnly});
    }
    return;
  }
  PathPattern path;
  path.DirectoriesOnly = directoriesOnly;
  bool anyDepth = false;
  while (!pattern.empty()) {
    const size_t end = std::min(pattern.find('/'), pattern.size());
    const std::string_view step = pattern.substr(0, end);
    // The last step has no slash after it; the minimum keeps the view from being cut past its end.
    pattern.remove_prefix(std::min(end + 1, pattern.size()));
    if (step.empty()) continue;  // "a//b" is "a/b"
    if (step == "**") {
      // Adjacent "**" steps are merged, as a second one would match nothing more.
      if (path.Steps.empty() || path.Steps.back()) path.Steps.emplace_back();
      anyDepth = true;
      continue;
    }
    path.Steps.emplace_back(Glob(step));
  }
  // A last "**" is everything inside: at least one step more.
  if (!path.Steps.back()) path.Steps.insert(path.Steps.end() - 1, Glob("*"));
  // Without "**" a path matches only entries with exactly as many steps, 2 for "a/b", which lets
  // Excludes pass over the others cheaply.
  if (!anyDepth) path.Depth = path.Steps.size();
  paths_.push_back(std::move(path));
}

// The steps of the path RelDir + Name, taken one by one from the front: Name is the last.
// Greedy like a glob, with "**" standing for any run of steps.
bool ExclusionPatterns::MatchesPath(const PathPattern& pattern, std::string_view RelDir,
                                    std::string_view Name) {
  // A position is the offset of a step in RelDir; RelDir.size() is Name; beyond is the end.
  auto step = [&](size_t at, size_t& next) {
    // Name lies one position past the directories, and size() + 1 marks the end of the path.
    // RelDir has to be empty or end in "/", since each step in it is found by its slash.
    if (at == RelDir.size()) {
      next = at + 1;
      return Name;
    }
    const size_t slash = RelDir.find('/', at);
    next = slash + 1;
    return RelDir.substr(at, slash - at);
  };
  constexpr size_t kNone = static_cast<size_t>(-1);
  const auto& steps = pattern.Steps;
  size_t t = 0;
  size_t p = 0;
  size_t runStep = kNone;
  size_t runText = 0;
  while (t <= RelDir.size()) {
    if (p < steps.size()) {
      if (!steps[p]) {
        runStep = p++;
        runText = t;
        continue;
      }
      size_t next;
      if (steps[p]->Matches(step(t, next))) {
        ++p;
        t = next;
        continue;
      }
    }
    if (runStep == kNone) return false;
    p = runStep + 1;
    // Only the move to the next step is wanted. The first argument is passed by value, so using
    // runText for both is sound.
    step(runText, runText);
    t = runText;
  }
  while (p < steps.size() && !steps[p])
    ++p;
  return p == steps.size();
}

// The screens can let a name through wrongly but never hold back a match. With "ab" and "xyz" as
// patterns, "xy" passes both the first-byte and the length test, and only the lookup turns it
// down.
bool ExclusionPatterns::ExcludesName(std::string_view Name, bool IsDirectory) const {
  auto matches = [&](const NamePattern& pattern) {
    return (IsDirectory || !pattern.DirectoriesOnly) && pattern.Name.Matches(Name);
  };
  // front() and back() need at least one byte; an empty name is still tried against the globs.
  if (!Name.empty()) {
    if (literalFirst_.Has(static_cast<unsigned char>(Name.front())) &&
        (literalLengths_ >> std::min<size_t>(Name.size(), 63) & 1) != 0 &&
        (names_.contains(Name) || (IsDirectory && directoryNames_.contains(Name)))) {
      return true;
    }
    // A suffix in this list is not empty, so its last byte has to be the name's last byte too.
    if (suffixLast_.Has(static_cast<unsigned char>(Name.back())) &&
        std::any_of(suffixes_.begin(), suffixes_.end(), matches)) {
      return true;
    }
  }
  return std::any_of(nameGlobs_.begin(), nameGlobs_.end(), matches);
}

// Tests the entry itself, not the directories above it: the pattern "src/a" excludes "src/a" but
// does not match "src/a/b". Leaving out what an excluded directory holds is up to the caller.
bool ExclusionPatterns::Excludes(std::string_view RelDir, std::string_view Name,
                                 bool IsDirectory) const {
  if (ExcludesName(Name, IsDirectory)) return true;
  if (paths_.empty()) return false;
  // RelDir ends each directory with a slash, so "a/b/" and a name make depth 3.
  const size_t depth = static_cast<size_t>(std::count(RelDir.begin(), RelDir.end(), '/')) + 1;
  for (const PathPattern& pattern : paths_) {
    if (pattern.DirectoriesOnly && !IsDirectory) continue;
    if (pattern.Depth != 0 && pattern.Depth != depth) continue;
    if (MatchesPath(pattern, RelDir, Name)) return true;
  }
  return false;
}

// Patterns are equal when both requests share one object, or none, or when their lines agree in
// the same order. A request without patterns differs from one whose list is empty.
bool ListRequest::operator==(const ListRequest& other) const {
  const bool samePatterns =
      Exclude == other.Exclude ||
      (Exclude && other.Exclude && Exclude->Lines() == other.Exclude->Lines());
  return Lengths == other.Lengths && Identity == other.Identity &&
         FollowLinks == other.FollowLinks && Times == other.Times && samePatterns &&
         RootLength == other.RootLength && KeepFiles == other.KeepFiles;
}

bool RequestExcludes(const ListRequest& request, std::string_view dirPath, std::string_view name,
                     bool isDirectory) {
  if (!request.Exclude) return false;
  // With a RootLength of 3, "/t/a/b/" gives "a/b/". The minimum gives an empty directory for a
  // path shorter than the root, where substr would otherwise throw.
  const std::string_view relDir = dirPath.substr(std::min(request.RootLength, dirPath.size()));
  return request.Exclude->Excludes(relDir, name, isDirectory);
}

// An empty result means the pattern is accepted. Add drops a refused pattern silently, so a
// message reaches the user only where a caller asks for it, as ReadPatternFile does.
std::string PatternRefusal(std::string_view pattern) {
  if (pattern.starts_with('!')) {
    return "patterns beginning with '!' (re-inclusion) are not supported; write '\\!' for a "
           "name that begins with '!'";
  }
  return {};
}

// Skipped lines are counted too, so the number is the line's place in the text. Spaces are not
// trimmed: a line of blanks is a pattern. A name beginning with "#" is written "\#". The view
// given to Visit points into text and is valid only as long as that is.
void ForEachPattern(std::string_view text,
                    const std::function<void(std::string_view pattern, int line)>& Visit) {
  for (int number = 1; !text.empty(); ++number) {
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    Visit(line, number);
  }
}

// Checks nothing: refused patterns are in the result as well.
std::vector<std::string> ParsePatterns(std::string_view text) {
  std::vector<std::string> patterns;
  ForEachPattern(text, [&](std::string_view pattern, int) { patterns.emplace_back(pattern); });
  return patterns;
}

// Returns an empty string on success and otherwise a message. Patterns is added to only at the
// very end, so a failure leaves it as it was.
std::string ReadPatternFile(const std::string& path, std::vector<std::string>& Patterns) {
  std::FILE* file = std::fopen(path.c_str(), "rbe");
  if (!file) return "cannot read the patterns of " + path + ": " + ErrorText(errno);
  std::string text;
  char buffer[64 * 1024];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
    text.append(buffer, got);
  // Taken before fclose, which may change errno.
  const int error = std::ferror(file) ? (errno ? errno : EIO) : 0;
  std::fclose(file);
  if (error != 0) return "cannot read the patterns of " + path + ": " + ErrorText(error);
  // No name holds a NUL byte: a file with one is not a file of patterns.
  if (const size_t nul = text.find('\0'); nul != std::string::npos) {
    const auto line =
        1 + std::count(text.begin(), text.begin() + static_cast<ptrdiff_t>(nul), '\n');
    return path + ": line " + std::to_string(line) + " holds a NUL byte";
  }
  std::vector<std::string> read;
  std::string refused;
  ForEachPattern(text, [&](std::string_view pattern, int line) {
    const std::string why = PatternRefusal(pattern);
    // Keeps only the first refusal, with its line number, though the remaining lines are still
    // read.
    if (!why.empty() && refused.empty()) refused = path + ":" + std::to_string(line) + ": " + why;
    read.emplace_back(pattern);
  });
  if (!refused.empty()) return refused;
  std::move(read.begin(), read.end(), std::back_inserter(Patterns));
  return {};
}

}  // namespace vantrel
