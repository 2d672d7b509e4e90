#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// The one comparison of names: -1, 0 or 1. Code point by code point after a simple
// one-to-one lower-case mapping of UTF-8; bytes that are not valid UTF-8 compare by their
// value, above every code point. A total order; every sort and name search uses it.
int TextCompare(std::string_view a, std::string_view b);

// Appends to Key the name's sort key: keys compare byte by byte as TextCompare compares the
// names, and are equal exactly where the names compare equal. Each code point is its lower
// case in UTF-8, and an invalid byte is 0xF8 and the byte, above every lead byte of UTF-8.
void AppendSortKey(std::string& Key, std::string_view name);

// The path in upper case, code point by code point; invalid UTF-8 bytes are kept.
std::string UpperCase(std::string_view text);

// The text in lower case by the mapping TextCompare uses: two names are equal to TextCompare
// exactly when their LowerCase forms are the same bytes.
std::string LowerCase(std::string_view text);

}  // namespace vantrel
