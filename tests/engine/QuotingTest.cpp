#include "Quoting.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(QuotingTest, OnlyNamesThatCannotBeShownAreQuoted) {
  struct Case {
    std::string name, shown;
  };
  const std::vector<Case> cases = {
      {"/data/plain name/", "/data/plain name/"},
      {"/data/it's \\ fine/", "/data/it's \\ fine/"},
      {"/data/K\xC3\xB6ln \xE2\x82\xAC \xF0\x9F\x98\x80/",
       "/data/K\xC3\xB6ln \xE2\x82\xAC \xF0\x9F\x98\x80/"},
      {"/a\nb/", "$'/a\\nb/'"},
      {"tab\tcr\rbell\a", "$'tab\\tcr\\rbell\\a'"},
      {"esc\x1B[2Jdel\x7F", "$'esc\\x1B[2Jdel\\x7F'"},
      // Inside the quotes the quote and the backslash are escaped too.
      {"it's\n\\", "$'it\\'s\\n\\\\'"},
      // Bytes that are not UTF-8: a stray continuation byte, a cut sequence, an overlong form,
      // a surrogate, and a C1 control (CSI) that terminals act on.
      {"\x80x", "$'\\x80x'"},
      {"cut\xE2\x82", "$'cut\\xE2\\x82'"},
      {"\xC0\xAF", "$'\\xC0\\xAF'"},
      {"\xED\xA0\x80", "$'\\xED\\xA0\\x80'"},
      {"\xC2\x9B"
       "31m",
       "$'\\xC2\\x9B31m'"},
      {"\xF4\x90\x80\x80", "$'\\xF4\\x90\\x80\\x80'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QuoteName(c.name), c.shown) << c.shown;
  }
}

TEST(QuotingTest, OneLineEscapesWithoutQuotes) {
  EXPECT_EQ(OneLine("Cannot create /tmp/x\ny/vantrel1: it's bad"),
            "Cannot create /tmp/x\\ny/vantrel1: it's bad");
  EXPECT_EQ(OneLine("caf\xC3\xA9 \xFF"), "caf\xC3\xA9 \\xFF");
  EXPECT_EQ(OneLine(QuoteName("a\nb")), QuoteName("a\nb"));
}

}  // namespace
}  // namespace vantrel
