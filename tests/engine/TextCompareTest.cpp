#include "TextCompare.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel {
namespace {

struct Ordered {
  std::string a;
  std::string b;
  int expected;
};

TEST(TextCompareTest, CaseInsensitiveOrder) {
  const std::vector<Ordered> cases = {
      {"", "", 0},         {"abc", "ABC", 0},   {"Readme.TXT", "readme.txt", 0},
      {"a", "b", -1},      {"B", "a", 1},       {"a", "B", -1},
      {"", "a", -1},       {"ab", "A", 1},  // a longer name after its own prefix
      {"src", "SRC1", -1}, {"_", "B", -1},  // letters compare as lower case: "_" sorts before "b"
      {"Z", "[", 1},                        // ... and "Z" after "[", as "z" is
      {"10", "9", -1},                      // digits are characters, not numbers
      {"é", "É", 0},       {"ÄBC", "äbc", 0},   {"Ж", "ж", 0},
      {"Σ", "σ", 0},       {"é", "f", 1},  // non-ASCII letters sort by code point, after ASCII
      {"é", "ê", -1},      {"z", "\u00e0", -1}, {"\u4e2d", "\U0001F600", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextCompare(c.a, c.b), c.expected) << '"' << c.a << "\" vs \"" << c.b << '"';
    EXPECT_EQ(TextCompare(c.b, c.a), -c.expected) << '"' << c.b << "\" vs \"" << c.a << '"';
  }
}

TEST(TextCompareTest, InvalidBytesSortAboveEveryCodePoint) {
  const std::vector<Ordered> cases = {
      {"\xff", "\xf4\x8f\xbf\xbf", 1},      // above U+10FFFF
      {"\x80", "z", 1},                     // a lone continuation byte
      {"\xc3", "\xc3\xa9", 1},              // a cut-off sequence is not the letter it begins
      {"\xc0\xaf", "/", 1},                 // an overlong form is not "/"
      {"\xed\xa0\x80", "\xef\xbf\xbf", 1},  // an encoded surrogate is invalid
      {"a\xfe", "a\xff", -1},               // invalid bytes among themselves: by value
      {"A\xff", "a\xff", 0},                // the letters around them still ignore case
      {"\xff", "\xff", 0},
      {"\xff",
       "\xff"
       "a",
       -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextCompare(c.a, c.b), c.expected)
        << testing::PrintToString(c.a) << " vs " << testing::PrintToString(c.b);
    EXPECT_EQ(TextCompare(c.b, c.a), -c.expected)
        << testing::PrintToString(c.b) << " vs " << testing::PrintToString(c.a);
  }
}

// Names that compare in every way there is: case, prefixes, letters beyond ASCII whose lower
// case differs in length, invalid bytes, and long names alike at their starts.
const std::vector<std::string>& TrickyNames() {
  static const std::vector<std::string> names = {
      "",
      "a",
      "A",
      "b",
      "B",
      "ab",
      "AB",
      "Ab",
      "abc",
      "a.txt",
      "A.TXT",
      "a_b",
      "a-b",
      "_",
      "[",
      "z",
      "Z",
      "0",
      "9",
      "10",
      "é",
      "É",
      "e",
      "f",
      "ß",
      "ss",
      "Σ",
      "σ",
      "ς",
      "ж",
      "Ж",
      "\u4e2d",
      "\xff",
      "\xfe",
      "\x80",
      "\xc3",
      "\xc3\xa9",
      "a\xff",
      "A\xff",
      "a\xfe",
      "\xc0\xaf",
      "~",
      "readme",
      "README.txt",
      "Readme.TXT",
      "k",
      "K",
      "\u212a" /* Kelvin sign */,
      "i",
      "I",
      "\u0130" /* capital I with dot */,
      "\u0131" /* dotless i */,
      // Longer than a word, alike at their starts.
      "version-1.2.3",
      "VERSION-1.2.3",
      "version-1.2.3\xc3\xa9",
      "version-1.2.3\xff",
      "version-1.2.4",
      "version-\xc3\xa9.2.3",
      "version-1.2.3.longer-still",
  };
  return names;
}

TEST(TextCompareTest, IsATotalOrder) {
  const std::vector<std::string>& names = TrickyNames();
  for (const auto& a : names) {
    EXPECT_EQ(TextCompare(a, a), 0);
    for (const auto& b : names) {
      int ab = TextCompare(a, b);
      ASSERT_TRUE(ab == -1 || ab == 0 || ab == 1);
      ASSERT_EQ(ab, -TextCompare(b, a))
          << testing::PrintToString(a) << " " << testing::PrintToString(b);
      for (const auto& c : names) {
        int bc = TextCompare(b, c);
        int ac = TextCompare(a, c);
        if (ab <= 0 && bc <= 0) {
          ASSERT_LE(ac, 0) << testing::PrintToString(a) << " " << testing::PrintToString(b) << " "
                           << testing::PrintToString(c);
        }
        if (ab == 0 && bc == 0) {
          ASSERT_EQ(ac, 0);
        }
      }
    }
  }
}

TEST(UpperCaseTest, MapsEachCodePointAndKeepsInvalidBytes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"/home/Data/Old/", "/HOME/DATA/OLD/"},
      {"c:/mixed Case-1_2.txt", "C:/MIXED CASE-1_2.TXT"},
      {"é", "É"},
      {"/zoë/ñandú/", "/ZOË/ÑANDÚ/"},
      {"жσ", "ЖΣ"},
      {"ß", "ß"},  // no one-to-one upper case: kept
      {"\u4e2d\U0001F600", "\u4e2d\U0001F600"},
      {"a\xff"
       "b",
       "A\xff"
       "B"},
      {"x\xc3", "X\xc3"},  // a cut-off sequence at the end
      {"\xc3"
       "a",
       "\xc3"
       "A"},  // the byte after a broken lead byte is read again
      {"\xc0\xaf"
       "q",
       "\xc0\xaf"
       "Q"},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(UpperCase(in), out) << testing::PrintToString(in);
  }
}

int Sign(int value) {
  return (value > 0) - (value < 0);
}

TEST(SortKeyTest, KeysCompareAsTheirNames) {
  for (const auto& a : TrickyNames()) {
    std::string keyA;
    AppendSortKey(keyA, a);
    for (const auto& b : TrickyNames()) {
      std::string keyB;
      AppendSortKey(keyB, b);
      ASSERT_EQ(Sign(keyA.compare(keyB)), TextCompare(a, b))
          << testing::PrintToString(a) << " " << testing::PrintToString(b);
    }
  }
}

}  // namespace
}  // namespace vantrel
