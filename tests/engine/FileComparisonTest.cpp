#include "FileComparison.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ErrorFiles.h"
#include "RecordText.h"
#include "Session.h"
#include "TestSupport.h"

namespace vantrel {
namespace {

using test::CrLfLines;
using test::FakeFileSystem;
using test::SessionFixture;

struct File {
  std::string name;
  int64_t length;
  ReadState state = ReadState::Read;
  ModificationTime time = 0;
};

// Record lines for the expectations below.
std::string Missing(int number, const std::string& path, const std::string& in) {
  return test::MissingRecordLine(number, path, in);
}
std::vector<std::string> Size(int number, const std::string& path1, const std::string& size1,
                              const std::string& path2, const std::string& size2) {
  return test::SizeRecordLines(number, path1, size1, path2, size2);
}

std::vector<std::string> CrLfLinesOf(std::vector<std::vector<std::string>> groups) {
  std::vector<std::string> lines;
  for (auto& group : groups)
    lines.insert(lines.end(), group.begin(), group.end());
  return lines;
}

class FileComparisonTest : public ::testing::Test {
 protected:
  FakeFileSystem fs;
  SessionFixture fix{fs};
  Session& S = fix.S;

  void SetUp() override { ASSERT_TRUE(CreateErrorFiles(S)); }

  // Fills a table as a listing would, already in TextCompare order.
  static void Fill(EntryTable& table, int32_t& count, const std::vector<File>& files) {
    table.Erase();
    for (const auto& file : files) {
      EntryRec& entry = table.AppendFile({.Time = file.time});
      entry.Name = file.name;
      entry.Data = file.length;
      entry.State = file.state;
    }
    count = table.Length();
  }
  void Tables(const std::vector<File>& files1, const std::vector<File>& files2) {
    Fill(S.Tree[0].FileTable, S.Tree[0].FileCount, files1);
    Fill(S.Tree[1].FileTable, S.Tree[1].FileCount, files2);
  }
  void Compare() { CompareFileTables(S, "C:/A/", "D:/B/"); }
  // Closes the error files and gives the contents of "2" and "3".
  std::vector<std::string> Results() {
    EXPECT_TRUE(CloseErrorFiles(S));
    return {fix.ErrorFile(ErrorKind::FileMissing), fix.ErrorFile(ErrorKind::FileSize)};
  }

  void WorkedExample() {
    Tables({{"Notes.txt", 100}, {"Readme.TXT", 2048}, {"setup.exe", 500}},
           {{"notes.TXT", 100}, {"readme.txt", 1024}, {"Zeta.dat", 5}});
  }
  const std::string sizeRecord =
      CrLfLines(Size(1, "C:/A/README.TXT", " 2048", "D:/B/README.TXT", " 1024"));
};

TEST_F(FileComparisonTest, WorkedExample) {
  WorkedExample();
  std::string shownAtFirstYield;
  fix.Listener.OnYield = [&](int64_t n) {
    if (n == 1) shownAtFirstYield = S.Tree[0].CurrentPath + " " + S.Tree[1].CurrentPath;
  };

  Compare();

  EXPECT_EQ(Results(),
            (std::vector<std::string>{CrLfLines({Missing(1, "C:/A/SETUP.EXE", "D:/B/"), "",
                                                 Missing(2, "D:/B/ZETA.DAT", "C:/A/"), ""}),
                                      sizeRecord}));
  EXPECT_EQ(fix.ErrorFile(ErrorKind::DirectoryMissing), "");
  EXPECT_EQ(S.Result.SizeErrorCount, 1);
  EXPECT_EQ(S.Result.FileMissingCount, 2);
  EXPECT_EQ(shownAtFirstYield, "C:/A/ D:/B/");
  EXPECT_TRUE(S.Tree[0].FileTable[1].Matched && S.Tree[0].FileTable[2].Matched);
  EXPECT_FALSE(S.Tree[0].FileTable[3].Matched);
  EXPECT_TRUE(S.Tree[1].FileTable[1].Matched && S.Tree[1].FileTable[2].Matched);
  EXPECT_FALSE(S.Tree[1].FileTable[3].Matched);
  // A yield per file of each pass, per level of each search (the search for setup.exe ends
  // on an empty level) and per record: 3 + (2 + 1 + 3) + 3 + 3.
  EXPECT_EQ(fix.Listener.Yields, 15);
  EXPECT_EQ(S.Tree[0].FileCount, 3);  // neither table is emptied
  EXPECT_EQ(S.Tree[1].FileTable.Length(), 3);
}

TEST_F(FileComparisonTest, CountersContinueFromEarlierDirectories) {
  S.Result.FileMissingCount = 7;
  S.Result.SizeErrorCount = 4;
  WorkedExample();

  Compare();

  EXPECT_EQ(Results(),
            (std::vector<std::string>{
                CrLfLines({Missing(8, "C:/A/SETUP.EXE", "D:/B/"), "",
                           Missing(9, "D:/B/ZETA.DAT", "C:/A/"), ""}),
                CrLfLines(Size(5, "C:/A/README.TXT", " 2048", "D:/B/README.TXT", " 1024"))}));
}

struct EdgeCase {
  const char* label;
  std::vector<File> files1;
  std::vector<File> files2;
  std::vector<std::string> missing;  // lines of error file 2
  std::vector<std::string> sizes;    // lines of error file 3
};

void PrintTo(const EdgeCase& value, std::ostream* out) {
  *out << value.label;
}

class FileComparisonEdgeTest : public FileComparisonTest,
                               public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(FileComparisonEdgeTest, Records) {
  const EdgeCase& c = GetParam();
  Tables(c.files1, c.files2);

  Compare();

  auto lines = [](const std::vector<std::string>& lines) {
    return lines.empty() ? std::string() : CrLfLines(lines);
  };
  EXPECT_EQ(Results(), (std::vector<std::string>{lines(c.missing), lines(c.sizes)}));
  EXPECT_EQ(S.Tree[0].CurrentPath, "C:/A/");
  EXPECT_EQ(S.Tree[1].CurrentPath, "D:/B/");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileComparisonEdgeTest,
    ::testing::Values(
        EdgeCase{"BothEmpty", {}, {}, {}, {}},
        EdgeCase{"SecondEmpty",
                 {{"a", 1}, {"B", 2}},
                 {},
                 {Missing(1, "C:/A/A", "D:/B/"), "", Missing(2, "C:/A/B", "D:/B/"), ""},
                 {}},
        EdgeCase{"FirstEmpty",
                 {},
                 {{"a", 1}, {"B", 2}},
                 {Missing(1, "D:/B/A", "C:/A/"), "", Missing(2, "D:/B/B", "C:/A/"), ""},
                 {}},
        EdgeCase{"CaseDiffersLengthsEqual", {{"Readme.TXT", 5}}, {{"readme.txt", 5}}, {}, {}},
        EdgeCase{"CaseDiffersLengthsDiffer",
                 {{"Readme.TXT", 5}},
                 {{"readme.txt", 6}},
                 {},
                 Size(1, "C:/A/README.TXT", " 5", "D:/B/README.TXT", " 6")},
        EdgeCase{
            "NegativeLength", {{"f", -5}}, {{"f", 0}}, {}, Size(1, "C:/A/F", "-5", "D:/B/F", " 0")},
        EdgeCase{"BeyondFourGibibytes",
                 {{"big", 4294967301}},
                 {{"big", 4294967296}},
                 {},
                 Size(1, "C:/A/BIG", " 4294967301", "D:/B/BIG", " 4294967296")},
        EdgeCase{"OrderOfRecords",
                 {{"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}},
                 {{"B", 2}, {"bb", 1}, {"d", 1}, {"e", 1}},
                 {Missing(1, "C:/A/A", "D:/B/"), "", Missing(2, "C:/A/C", "D:/B/"), "",
                  Missing(3, "D:/B/BB", "C:/A/"), "", Missing(4, "D:/B/E", "C:/A/"), ""},
                 Size(1, "C:/A/B", " 1", "D:/B/B", " 2")},
        // The read-problem rule: an entry that could not be read, and its counterpart,
        // never make a record.
        EdgeCase{"UnknownWithoutCounterpart",
                 {{"gone1", 0, ReadState::Unknown}, {"x", 1}},
                 {{"gone2", 0, ReadState::Unknown}, {"x", 1}},
                 {},
                 {}},
        EdgeCase{"UnknownOnTheSecondSide", {{"f", 10}}, {{"F", 0, ReadState::Unknown}}, {}, {}},
        EdgeCase{"UnknownOnTheFirstSide", {{"f", 0, ReadState::Unknown}}, {{"F", 10}}, {}, {}},
        // Names equal apart from case in one directory (legal on Linux): byte-identical
        // names pair first, the rest in table order as far as they go, the others are
        // missing. Paths in records are upper-cased, so the lengths tell the files apart.
        EdgeCase{"CaseTwinsAgainstThemselves",
                 {{"X.h", 5}, {"x.h", 7}},
                 {{"X.h", 5}, {"x.h", 7}},
                 {},
                 {}},
        EdgeCase{"CaseTwinsAgainstThemselvesInAnotherTableOrder",
                 {{"X.h", 5}, {"x.h", 7}},
                 {{"x.h", 7}, {"X.h", 5}},
                 {},
                 {}},
        EdgeCase{"CaseTwinMissingInTree2",
                 {{"X.h", 5}, {"x.h", 7}},
                 {{"x.h", 7}},
                 {Missing(1, "C:/A/X.H", "D:/B/"), ""},
                 {}},
        EdgeCase{"CaseTwinMissingInTree1",
                 {{"x.h", 7}},
                 {{"X.h", 5}, {"x.h", 7}},
                 {Missing(1, "D:/B/X.H", "C:/A/"), ""},
                 {}},
        EdgeCase{"CaseTwinsLeftOverPairInTableOrder",
                 {{"README", 1}, {"ReadMe", 2}, {"readme", 3}},
                 {{"Readme", 10}, {"readme", 3}, {"rEADME", 20}},
                 {},
                 CrLfLinesOf({Size(1, "C:/A/README", " 1", "D:/B/README", " 10"),
                              Size(2, "C:/A/README", " 2", "D:/B/README", " 20")})},
        EdgeCase{"CaseTwinsBeyondTheOtherSidesAreMissing",
                 {{"a", 1}, {"Ab", 1}, {"AB", 2}, {"ab", 3}, {"b", 1}},
                 {{"a", 1}, {"aB", 9}, {"b", 1}},
                 {Missing(1, "C:/A/AB", "D:/B/"), "", Missing(2, "C:/A/AB", "D:/B/"), ""},
                 Size(1, "C:/A/AB", " 1", "D:/B/AB", " 9")},
        EdgeCase{"CaseTwinsBesideOtherNames",
                 {{"a", 1}, {"B", 2}, {"b", 3}, {"c", 4}},
                 {{"a", 1}, {"b", 3}, {"c", 4}},
                 {Missing(1, "C:/A/B", "D:/B/"), ""},
                 {}}),
    [](const auto& info) { return std::string(info.param.label); });

// How names pair under the run's options. Each case is run as given and, where the
// options change anything, against the pairing without them (`plain`): exact names only
// split case twins that would otherwise pair, and canonically equivalent names (NFC é and NFD
// e + U+0301, which do not stand together in the tables' order: caff sorts between them)
// pair, an exact name first, still apart from case unless exact case is asked for.
struct PairingCase {
  const char* label;
  bool caseSensitive;
  bool unicodeEquivalent;
  std::vector<File> files1;
  std::vector<File> files2;
  std::vector<std::string> missing;
  std::vector<std::string> sizes;
};

void PrintTo(const PairingCase& value, std::ostream* out) {
  *out << value.label;
}

class NamePairingTest : public FileComparisonTest,
                        public ::testing::WithParamInterface<PairingCase> {};

const std::string kNfc = "caf\xC3\xA9";
const std::string kNfd = "cafe\xCC\x81";
const std::string kNfcUpper = "CAF\xC3\x89";
const std::string kNfdUpper = "CAFE\xCC\x81";

TEST_P(NamePairingTest, Records) {
  const PairingCase& c = GetParam();
  S.Options.CaseSensitive = c.caseSensitive;
  S.Options.UnicodeEquivalent = c.unicodeEquivalent;
  Tables(c.files1, c.files2);

  Compare();

  auto lines = [](const std::vector<std::string>& lines) {
    return lines.empty() ? std::string() : CrLfLines(lines);
  };
  EXPECT_EQ(Results(), (std::vector<std::string>{lines(c.missing), lines(c.sizes)}));
  // Every name in no missing record is matched, one on each side.
  int32_t matched[2] = {};
  for (int t = 0; t < 2; ++t) {
    for (int32_t i = 1; i <= S.Tree[t].FileCount; ++i)
      matched[t] += S.Tree[t].FileTable[i].Matched ? 1 : 0;
  }
  EXPECT_EQ(matched[0], matched[1]);
  EXPECT_EQ(matched[0] + matched[1] + S.Result.FileMissingCount,
            S.Tree[0].FileCount + S.Tree[1].FileCount);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NamePairingTest,
    ::testing::Values(
        PairingCase{"CaseSensitiveSplitsCaseTwins",
                    true,
                    false,
                    {{"a.txt", 1}},
                    {{"A.txt", 1}},
                    {Missing(1, "C:/A/A.TXT", "D:/B/"), "", Missing(2, "D:/B/A.TXT", "C:/A/"), ""},
                    {}},
        PairingCase{
            "CaseSensitiveLeavesTheLeftOversMissing",
            true,
            false,
            {{"README", 1}, {"ReadMe", 2}},
            {{"Readme", 10}, {"README", 1}},
            {Missing(1, "C:/A/README", "D:/B/"), "", Missing(2, "D:/B/README", "C:/A/"), ""},
            {}},
        PairingCase{"CaseSensitiveExactNamesPair",
                    true,
                    false,
                    {{"a.txt", 1}, {"B", 2}},
                    {{"a.txt", 1}, {"B", 3}},
                    {},
                    Size(1, "C:/A/B", " 2", "D:/B/B", " 3")},
        PairingCase{"WithoutEquivalenceNfcAndNfdAreTwoNames",
                    false,
                    false,
                    {{"caff", 1}, {kNfc, 5}},
                    {{kNfd, 5}, {"caff", 1}},
                    {Missing(1, "C:/A/" + kNfcUpper, "D:/B/"), "",
                     Missing(2, "D:/B/" + kNfdUpper, "C:/A/"), ""},
                    {}},
        PairingCase{"NfcPairsWithNfd",
                    false,
                    true,
                    {{"caff", 1}, {kNfc, 5}},
                    {{kNfd, 6}, {"caff", 1}},
                    {},
                    Size(1, "C:/A/" + kNfcUpper, " 5", "D:/B/" + kNfdUpper, " 6")},
        PairingCase{"AnExactTwinPairsFirstInTree2",
                    false,
                    true,
                    {{kNfc, 5}},
                    {{kNfd, 3}, {kNfc, 5}},
                    {Missing(1, "D:/B/" + kNfdUpper, "C:/A/"), ""},
                    {}},
        PairingCase{"AnExactTwinPairsFirstInTree1",
                    false,
                    true,
                    {{kNfd, 3}, {kNfc, 5}},
                    {{kNfc, 5}},
                    {Missing(1, "C:/A/" + kNfdUpper, "D:/B/"), ""},
                    {}},
        PairingCase{"EquivalentTwinsAgainstThemselves",
                    false,
                    true,
                    {{kNfd, 3}, {kNfc, 5}},
                    {{kNfd, 3}, {kNfc, 5}},
                    {},
                    {}},
        PairingCase{"EquivalentApartFromCase",
                    false,
                    true,
                    {{kNfcUpper, 5}},
                    {{kNfd, 6}},
                    {},
                    Size(1, "C:/A/" + kNfcUpper, " 5", "D:/B/" + kNfdUpper, " 6")},
        PairingCase{"EquivalentButCaseCounts",
                    true,
                    true,
                    {{kNfcUpper, 5}, {kNfc, 1}},
                    {{kNfd, 6}},
                    {Missing(1, "C:/A/" + kNfcUpper, "D:/B/"), ""},
                    Size(1, "C:/A/" + kNfcUpper, " 1", "D:/B/" + kNfdUpper, " 6")},
        PairingCase{"EquivalenceKeepsCaseTwinsAndInvalidNames",
                    false,
                    true,
                    {{"a\xff", 1}, {"README", 1}, {"ReadMe", 2}},
                    {{"A\xff", 2}, {"Readme", 10}, {"README", 1}},
                    {},
                    CrLfLinesOf({Size(1, "C:/A/A\xff", " 1", "D:/B/A\xff", " 2"),
                                 Size(2, "C:/A/README", " 2", "D:/B/README", " 10")})}),
    [](const auto& info) { return std::string(info.param.label); });

// Modification times are compared to the nanosecond, and a pair further apart than the
// tolerance is a time record whatever its sizes: with the default 2 seconds, 1 s and exactly
// 2 s apart are equal, 3 s and 2 s plus a nanosecond apart are not, either way round. A pair
// not read in full, like a file on one side only, has no time to compare. Without the option
// the same tables give no time record and no error file of the kind.
TEST_F(FileComparisonTest, TimesFurtherApartThanTheToleranceAreRecords) {
  constexpr int64_t kSecond = 1000000000;
  const ModificationTime t = MakeModificationTime(1798184420, 0);  // 2026-12-25T07:40:20Z
  auto file = [](const char* name, int64_t length, ModificationTime time,
                 ReadState state = ReadState::Read) {
    return File{name, length, state, time};
  };
  const std::vector<File> files1 = {
      file("a1", 1, t),
      file("a3", 1, t),
      file("b2", 1, t),
      file("b2n", 1, t),
      file("c3", 1, t + 3 * kSecond),
      file("d3", 1, t),
      file("e", 1, t),
      file("f", 1, t, ReadState::Unknown),
      file("g", 1, t),
  };
  const std::vector<File> files2 = {
      file("a1", 1, t + 1 * kSecond),
      file("a3", 1, t + 3 * kSecond),
      file("b2", 1, t + 2 * kSecond),
      file("b2n", 1, t + 2 * kSecond + 1),
      file("c3", 1, t),
      file("d3", 2, t - 3 * kSecond),
      file("e", 1, t),
      file("f", 1, t + 9 * kSecond),
  };
  auto timeLines = [](int number, const std::string& name, const char* time1,
                      const char* time2) -> std::vector<std::string> {
    return {NumberField(number) + "\"   C:/A/" + name + "   \"    modified    " + time1,
            "While   \"   D:/B/" + name + "   \"    modified    " + time2, ""};
  };

  for (bool compared : {false, true}) {
    CloseErrorFiles(S);
    S.Options.CompareTimes = compared;
    S.Result = {};
    S.Result.Options.CompareTimes = compared;
    ASSERT_TRUE(CreateErrorFiles(S));
    Tables(files1, files2);

    Compare();

    EXPECT_EQ(Results(),
              (std::vector<std::string>{CrLfLines({Missing(1, "C:/A/G", "D:/B/"), ""}),
                                        CrLfLines(Size(1, "C:/A/D3", " 1", "D:/B/D3", " 2"))}));
    if (!compared) {
      EXPECT_EQ(S.Result.TimeErrorCount, 0);
      EXPECT_FALSE(test::Exists(ErrorFilePath(S, ErrorKind::FileTime)));
      continue;
    }
    EXPECT_EQ(S.Result.TimeErrorCount, 4);
    EXPECT_EQ(fix.ErrorFile(ErrorKind::FileTime),
              CrLfLines(CrLfLinesOf({
                  timeLines(1, "A3", "2026-12-25T07:40:20Z", "2026-12-25T07:40:23Z"),
                  timeLines(2, "B2N", "2026-12-25T07:40:20Z", "2026-12-25T07:40:22Z"),
                  timeLines(3, "C3", "2026-12-25T07:40:23Z", "2026-12-25T07:40:20Z"),
                  timeLines(4, "D3", "2026-12-25T07:40:20Z", "2026-12-25T07:40:17Z"),
              })));
  }

  // With no tolerance a nanosecond is a difference.
  CloseErrorFiles(S);
  S.Result = {};
  S.Options.TimeTolerance = 0;
  S.Result.Options.CompareTimes = true;
  ASSERT_TRUE(CreateErrorFiles(S));
  Tables({file("x", 1, t), file("y", 1, t)}, {file("x", 1, t), file("y", 1, t + 1)});
  Compare();
  EXPECT_EQ(S.Result.TimeErrorCount, 1);
}

// Equivalent names are paired for the whole directory before the first pass; that pairing
// yields as it goes, and a stop seen there ends the comparison with nothing marked or written.
TEST_F(FileComparisonTest, AStopWhileEquivalentNamesArePairedEndsTheComparison) {
  std::vector<File> files;
  for (int k = 0; k < 3000; ++k)
    files.push_back({"n" + std::to_string(k), k});
  S.Options.UnicodeEquivalent = true;
  Tables(files, {files.begin(), files.end() - 1});
  fix.Listener.StopAtYield(2);

  Compare();

  EXPECT_EQ(fix.Listener.Yields, 2);
  EXPECT_EQ(Results(), (std::vector<std::string>{"", ""}));
  EXPECT_FALSE(S.Tree[0].FileTable[1].Matched || S.Tree[1].FileTable[1].Matched);
}

// The binary search alone would pair a name with whichever twin it meets; here it meets
// README first both times, but the pairing takes the byte-identical name when there is one
// and otherwise the first left over in table order.
TEST_F(FileComparisonTest, CaseTwinsOnTheSecondSidePairExactlyFirstNotWhereTheSearchLands) {
  Tables({{"Readme", 10}}, {{"README", 10}, {"readme", 20}});
  Compare();
  EXPECT_EQ(Results(),
            (std::vector<std::string>{CrLfLines({Missing(1, "D:/B/README", "C:/A/"), ""}), ""}));
  EXPECT_TRUE(S.Tree[1].FileTable[1].Matched);
  EXPECT_FALSE(S.Tree[1].FileTable[2].Matched);

  ASSERT_TRUE(CreateErrorFiles(S));
  S.Result.FileMissingCount = 0;
  Tables({{"readme", 20}}, {{"README", 10}, {"readme", 20}});
  Compare();
  EXPECT_EQ(Results(),
            (std::vector<std::string>{CrLfLines({Missing(1, "D:/B/README", "C:/A/"), ""}), ""}));
  EXPECT_FALSE(S.Tree[1].FileTable[1].Matched);
  EXPECT_TRUE(S.Tree[1].FileTable[2].Matched);
  EXPECT_EQ(S.Result.SizeErrorCount, 0);
}

// A run of a few thousand spellings of one name: the pairing is computed once for the run,
// yields while it works, and a stop seen there ends the comparison before the file in hand
// is marked or reported.
TEST_F(FileComparisonTest, LongRunOfCaseTwinsYieldsAndStops) {
  std::vector<File> files1;
  std::vector<File> files2;
  for (int bits = 0; bits < 4096; ++bits) {
    std::string name = "abcdefghijkl";
    for (int k = 0; k < 12; ++k) {
      if (bits & (1 << k)) name[k] = static_cast<char>(name[k] - 32);
    }
    files1.push_back({name, 1});
    if (bits % 2 == 0) files2.push_back({name, 1});
  }
  Tables(files1, files2);
  Compare();
  // Every spelling of tree 2 pairs with its own; the other half of tree 1 is missing.
  EXPECT_EQ(S.Result.FileMissingCount, 2048);
  EXPECT_EQ(S.Result.SizeErrorCount, 0);
  const int64_t yieldsOfAWholeComparison = fix.Listener.Yields;

  CloseErrorFiles(S);
  ASSERT_TRUE(CreateErrorFiles(S));
  S.Result.FileMissingCount = 0;
  Tables(files1, files2);
  // Yields 1 and 2 to 13 are the first file's and its search's; 14 is inside the pairing.
  fix.Listener.Yields = 0;
  fix.Listener.StopAtYield(14);
  Compare();
  EXPECT_EQ(fix.Listener.Yields, 14);
  EXPECT_LT(fix.Listener.Yields, yieldsOfAWholeComparison);
  EXPECT_EQ(S.Result.FileMissingCount, 0);
  EXPECT_FALSE(S.Tree[0].FileTable[1].Matched);
}

struct StopCase {
  int64_t yield;
  bool sizeWritten;
  int32_t missing;
  int64_t lastYield;  // a stop seen inside a record's yield is acted on at the next one
};

// Yields of the worked example: 1 file 1; 2-3 its search; 4 file 2; 5 its search; 6 the size
// record; 7 file 3; 8-10 its search; 11 its record; 12-14 the second pass; 15 Zeta's record.
TEST_F(FileComparisonTest, StopEndsTheComparisonWhereItIsSeen) {
  const std::vector<StopCase> cases = {
      {3, false, 0, 3},  // in the search that would have matched Notes.txt
      {5, false, 0, 5},  // in the search that would have found the size difference
      {6, true, 0, 7},   {8, true, 0, 8},   {9, true, 0, 9},
      {10, true, 0, 10}, {11, true, 1, 12}, {14, true, 1, 14},  // Zeta.dat is not reported
      {15, true, 2, 15},
  };
  for (const auto& c : cases) {
    CloseErrorFiles(S);
    ASSERT_TRUE(CreateErrorFiles(S));
    S.Result.FileMissingCount = 0;
    S.Result.SizeErrorCount = 0;
    S.StopRequested = false;
    fix.Listener.Yields = 0;
    fix.Listener.StopAtYield(c.yield);
    WorkedExample();

    Compare();

    EXPECT_EQ(fix.Listener.Yields, c.lastYield) << "went on after a stop at yield " << c.yield;
    std::vector<std::string> missing = {Missing(1, "C:/A/SETUP.EXE", "D:/B/"), "",
                                        Missing(2, "D:/B/ZETA.DAT", "C:/A/"), ""};
    missing.resize(2 * static_cast<size_t>(c.missing));
    EXPECT_EQ(Results(), (std::vector<std::string>{c.missing ? CrLfLines(missing) : "",
                                                   c.sizeWritten ? sizeRecord : ""}))
        << "stop at yield " << c.yield;
    EXPECT_EQ(S.Result.SizeErrorCount, c.sizeWritten ? 1 : 0);
    EXPECT_EQ(S.Result.FileMissingCount, c.missing);
    if (c.yield <= 3) {
      EXPECT_FALSE(S.Tree[0].FileTable[1].Matched || S.Tree[1].FileTable[1].Matched);
    }
    if (c.yield <= 5) {
      EXPECT_FALSE(S.Tree[0].FileTable[2].Matched || S.Tree[1].FileTable[2].Matched);
    }
    EXPECT_FALSE(S.Tree[0].FileTable[3].Matched);
  }
}

TEST_F(FileComparisonTest, FindFileEntry) {
  Tables({}, {{"a", 1}, {"B", 2}, {"c", 3}, {"D", 4}, {"e", 5}});
  for (int32_t i = 1; i <= 5; ++i) {
    EntryRec wanted;
    wanted.Name = std::string(1, static_cast<char>("AbCdE"[i - 1]));
    EXPECT_EQ(FindFileEntry(S, S.Tree[1].FileTable, wanted, 1, 5), i) << wanted.Name;
  }
  EntryRec absent;
  for (const char* name : {"", "0", "bb", "f", "\xff"}) {
    absent.Name = name;
    EXPECT_EQ(FindFileEntry(S, S.Tree[1].FileTable, absent, 1, 5), 0) << name;
  }
  absent.Name = "c";
  EXPECT_EQ(FindFileEntry(S, S.Tree[1].FileTable, absent, 4, 5), 0) << "searched outside Lo..Hi";
  int64_t before = fix.Listener.Yields;
  EXPECT_EQ(FindFileEntry(S, S.Tree[1].FileTable, absent, 1, 0), 0);
  EXPECT_EQ(fix.Listener.Yields, before + 1);

  S.StopRequested = true;
  EXPECT_EQ(FindFileEntry(S, S.Tree[1].FileTable, absent, 1, 5), 0) << "a stop gives 0";
}

}  // namespace
}  // namespace vantrel
