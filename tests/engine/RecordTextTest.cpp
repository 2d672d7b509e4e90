#include <gtest/gtest.h>

#include <string>

#include "RecordText.h"

namespace vantrel {
namespace {

// In the report the second line of a size record has its path under the first line's; no
// other line changes, not even one of another kind that begins with "W".
TEST(ReportLineTest, OnlyTheSecondLineOfASizeRecordIsWidened) {
  struct Case {
    std::string line;
    ErrorKind kind;
    std::string inReport;
  };
  const Case cases[] = {
      {"While   \"   /B/F   \"    has size    2  Bytes", ErrorKind::FileSize,
       "While      \"   /B/F   \"    has size    2  Bytes"},
      {" 1-        \"   /A/F   \"    has size    1  Bytes", ErrorKind::FileSize,
       " 1-        \"   /A/F   \"    has size    1  Bytes"},
      {"", ErrorKind::FileSize, ""},
      {"W", ErrorKind::FileSize, "While      "},
      {"WX\"   /A/", ErrorKind::FileMissing, "WX\"   /A/"},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendReportLine(out, c.line, c.kind);
    EXPECT_EQ(out, c.inReport + "\r\n") << c.line;
  }
}

TEST(NumberFieldTest, ElevenCharactersUpToNineDigits) {
  EXPECT_EQ(NumberField(1), " 1-        ");
  EXPECT_EQ(NumberField(9), " 9-        ");
  EXPECT_EQ(NumberField(10), " 10-       ");
  EXPECT_EQ(NumberField(12), " 12-       ");
  EXPECT_EQ(NumberField(123456789), " 123456789-");
  // Ten digits no longer fit: the field just grows.
  EXPECT_EQ(NumberField(1234567890), " 1234567890-");
  EXPECT_EQ(NumberField(2147483647), " 2147483647-");
}

}  // namespace
}  // namespace vantrel
