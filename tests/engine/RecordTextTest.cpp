#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordText.h"

namespace vantrel {
namespace {

// In the report the second line of a size, content or time record has its path under the first
// line's; no other line changes: not one of another kind that begins with "W", nor a piece of a
// name holding CR LF that begins with "W" (upper-cased, as a record holds it).
TEST(ReportLinesTest, OnlyTheSecondLineOfEachSizeRecordIsWidened) {
  struct Case {
    ErrorKind kind;
    std::vector<std::string> lines, inReport;
  };
  const Case cases[] = {
      {ErrorKind::FileSize,
       {" 1-        \"   /A/F   \"    has size    1  Bytes",
        "While   \"   /B/F   \"    has size    2  Bytes", "",
        " 2-        \"   /A/G   \"    has size    1  Bytes",
        "While   \"   /B/G   \"    has size    2  Bytes", ""},
       {" 1-        \"   /A/F   \"    has size    1  Bytes",
        "While      \"   /B/F   \"    has size    2  Bytes", "",
        " 2-        \"   /A/G   \"    has size    1  Bytes",
        "While      \"   /B/G   \"    has size    2  Bytes", ""}},
      {ErrorKind::FileSize,
       {" 1-        \"   /A/X", "WHATEVER   \"    has size    1  Bytes", "While   \"   /B/X",
        "WIDE", "W   \"    has size    2  Bytes", ""},
       {" 1-        \"   /A/X", "WHATEVER   \"    has size    1  Bytes", "While      \"   /B/X",
        "WIDE", "W   \"    has size    2  Bytes", ""}},
      {ErrorKind::FileContent,
       {" 1-        \"   /A/F   \"    differs at byte    7",
        "While   \"   /B/F   \"    differs at byte    7", "", " 2-        \"   /A/X",
        "WHATEVER   \"    differs at byte    1", "While   \"   /B/X", "W 2",
        "W   \"    differs at byte    1", ""},
       {" 1-        \"   /A/F   \"    differs at byte    7",
        "While      \"   /B/F   \"    differs at byte    7", "", " 2-        \"   /A/X",
        "WHATEVER   \"    differs at byte    1", "While      \"   /B/X", "W 2",
        "W   \"    differs at byte    1", ""}},
      {ErrorKind::FileTime,
       {" 1-        \"   /A/F   \"    modified    2026-12-25T07:40:20Z",
        "While   \"   /B/F   \"    modified    2026-12-25T07:40:23Z", "", " 2-        \"   /A/X",
        "WHATEVER   \"    modified    1970-01-01T00:00:00Z", "While   \"   /B/X",
        "W   \"    modified    1999", "W   \"    modified    1970-01-01T00:00:03Z", ""},
       {" 1-        \"   /A/F   \"    modified    2026-12-25T07:40:20Z",
        "While      \"   /B/F   \"    modified    2026-12-25T07:40:23Z", "", " 2-        \"   /A/X",
        "WHATEVER   \"    modified    1970-01-01T00:00:00Z", "While      \"   /B/X",
        "W   \"    modified    1999", "W   \"    modified    1970-01-01T00:00:03Z", ""}},
      {ErrorKind::FileMissing,
       {" 1-        \"   /A/X", "WX\"   /A/   \"    does not exist in   \"   /S/\"", ""},
       {" 1-        \"   /A/X", "WX\"   /A/   \"    does not exist in   \"   /S/\"", ""}},
  };
  for (const Case& c : cases) {
    ReportLines lines(c.kind);
    std::string out;
    for (const std::string& line : c.lines)
      lines.Append(out, line);
    std::string expected;
    for (const std::string& line : c.inReport)
      expected += line + "\r\n";
    EXPECT_EQ(out, expected) << c.lines[0];
  }
}

// A content record is two lines like a size record's, each saying where the files first
// differ; the paths are upper-cased, the words are not.
TEST(RecordTextTest, AContentRecordGivesBothPathsAndTheFirstDifferingByte) {
  ErrorRecord record;
  record.Kind = ErrorKind::FileContent;
  record.ExistsIn = Side::Both;
  record.PathA = "/data/Report.doc";
  record.PathB = "/backup/report.doc";
  record.Sizes = {24576, 24576};
  record.FirstDifference = 4097;
  EXPECT_EQ(RecordText(record, 3),
            " 3-        \"   /DATA/REPORT.DOC   \"    differs at byte    4097\r\n"
            "While   \"   /BACKUP/REPORT.DOC   \"    differs at byte    4097\r\n\r\n");
}

// A time record is two lines like a size record's, each with its file's modification time in
// UTC to the second: the fraction is dropped, also before 1970, where it rounds down.
TEST(RecordTextTest, ATimeRecordGivesBothPathsAndBothTimesInUtc) {
  ErrorRecord record;
  record.Kind = ErrorKind::FileTime;
  record.ExistsIn = Side::Both;
  record.PathA = "/data/Report.doc";
  record.PathB = "/backup/report.doc";
  record.Time1 = MakeModificationTime(1798184420, 999999999);  // 2026-12-25T07:40:20.999999999
  record.Time2 = MakeModificationTime(-1, 500000000);          // 1969-12-31T23:59:59.5
  EXPECT_EQ(RecordText(record, 2),
            " 2-        \"   /DATA/REPORT.DOC   \"    modified    2026-12-25T07:40:20Z\r\n"
            "While   \"   /BACKUP/REPORT.DOC   \"    modified    1969-12-31T23:59:59Z\r\n\r\n");
  for (const auto& [time, text] :
       {std::pair{MakeModificationTime(0, 0), "1970-01-01T00:00:00Z"},
        {MakeModificationTime(951782400, 0), "2000-02-29T00:00:00Z"},
        {MakeModificationTime(-6795364578, 0), "1754-08-30T22:43:42Z"},
        {MakeModificationTime(int64_t{1} << 40, 0), "2262-04-11T23:47:16Z"},
        {MakeModificationTime(-(int64_t{1} << 40), 0), "1677-09-21T00:12:43Z"}}) {
    EXPECT_EQ(TimeText(time), text) << time;
  }
}

TEST(NumberFieldTest, ElevenCharactersUpToNineDigits) {
  EXPECT_EQ(NumberField(1), " 1-        ");
  EXPECT_EQ(NumberField(9), " 9-        ");
  EXPECT_EQ(NumberField(10), " 10-       ");
  EXPECT_EQ(NumberField(12), " 12-       ");
  EXPECT_EQ(NumberField(123456789), " 123456789-");
  // Ten digits and more do not fit: the field grows.
  EXPECT_EQ(NumberField(1234567890), " 1234567890-");
  EXPECT_EQ(NumberField(2147483647), " 2147483647-");
}

}  // namespace
}  // namespace vantrel
