/*
 * Drives the error-record writer against real files in a work directory and compares the bytes it
 * leaves there. A test creates the three error files, raises a counter in the session, writes a
 * record that takes its number from that counter, then closes the files before reading them back,
 * because output may sit in a buffer until then. Later tests cover the pause path, where the files
 * are closed and reopened in mid-run, and failures to create, reopen or write. Those must set the
 * stop flag and leave a read problem naming the file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "ErrorRecords.h"
#include "Session.h"
#include "TestSupport.h"

namespace vantrel {
namespace {

using test::CrLfLines;
using test::FakeFileSystem;
using test::MakeDir;
using test::SessionFixture;

class ErrorRecordsTest : public ::testing::Test {
 protected:
  // Declared before the session fixture because members are built in order and the fixture takes a
  // reference to it.
  FakeFileSystem fs;
  SessionFixture fix{fs};
  Session& S = fix.S;

  // Any kind other than 1 or 2 yields the size counter, so a kind outside 1 to 3 must not come
  // through here.
  int32_t& Counter(int kind) {
    return kind == 1 ? S.DirMissingCount : kind == 2 ? S.FileMissingCount : S.SizeErrorCount;
  }
  // Raises the kind's counter and writes, as every caller does.
  void Record(int kind, const std::string& a, const std::string& b, const std::string& extra) {
    // The counter goes up first because the record prints its current value: a count of 11 before
    // the call gives " 12-".
    ++Counter(kind);
    WriteErrorRecord(S, a, b, kind, extra);
  }
};

TEST_F(ErrorRecordsTest, WorkedExamplesByteForByte) {
  ASSERT_TRUE(CreateErrorFiles(S));
  Record(1, "C:/Data/Old/", "D:/Backup/", "");
  S.FileMissingCount = 11;
  Record(2, "D:/Backup/Notes.txt", "C:/Data/", "");
  S.SizeErrorCount = 2;
  // The two size texts travel in one string split at "%". Each keeps its own leading space, the
  // place a minus sign would take.
  Record(3, "C:/Data/Report.doc", "D:/Backup/Report.doc", " 24576% 25088");
  ASSERT_TRUE(CloseErrorFiles(S));

  const std::string dirLine =
      " 1-        \"   C:/DATA/OLD/   \"    does not exist in   \"   D:/BACKUP/\"";
  const std::string fileLine =
      " 12-       \"   D:/BACKUP/NOTES.TXT   \"    does not exist in   \"   C:/DATA/\"";
  const std::string sizeLine1 =
      " 3-        \"   C:/DATA/REPORT.DOC   \"    has size    24576  Bytes";
  const std::string sizeLine2 =
      "While   \"   D:/BACKUP/REPORT.DOC   \"    has size    25088  Bytes";
  // The number field takes 11 characters, the quoted first path 4 + 12 + 4, the middle text 24 and
  // the quoted second path 4 + 10 + 1, which makes 70.
  EXPECT_EQ(dirLine.size(), 70u);
  EXPECT_EQ(fileLine.size(), 75u);
  EXPECT_EQ(sizeLine1.size(), 65u);
  EXPECT_EQ(sizeLine2.size(), 64u);

  EXPECT_EQ(fix.ErrorFile(1), CrLfLines({dirLine, ""}));
  EXPECT_EQ(fix.ErrorFile(2), CrLfLines({fileLine, ""}));
  EXPECT_EQ(fix.ErrorFile(3), CrLfLines({sizeLine1, sizeLine2, ""}));
}

// A space, the digits and "-" are padded to 11 characters, so nine digits fill the field exactly:
// 1 + 9 + 1.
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

TEST_F(ErrorRecordsTest, RecordsCarryTheCounterAndUpperCasePathsOnly) {
  ASSERT_TRUE(CreateErrorFiles(S));
  // Record raises this to 1234567890, whose ten digits leave no padding before the opening quote.
  S.FileMissingCount = 1234567889;
  Record(2, "/home/Zoë/café/Mixed.Txt", "/srv/ñ/", "");
  S.SizeErrorCount = 8;
  Record(3, "/a/b\xff\xfe.c", "/x/été", " 1%-2%x");
  ASSERT_TRUE(CloseErrorFiles(S));

  EXPECT_EQ(fix.ErrorFile(2),
            CrLfLines({" 1234567890-\"   /HOME/ZOË/CAFÉ/MIXED.TXT   \"    does not exist in   "
                       "\"   /SRV/Ñ/\"",
                       ""}));
  // Invalid bytes are kept as they are; only the first "%" splits the size texts.
  EXPECT_EQ(fix.ErrorFile(3),
            CrLfLines({" 9-        \"   /A/B\xff\xfe.C   \"    has size    1  Bytes",
                       "While   \"   /X/ÉTÉ   \"    has size   -2%x  Bytes", ""}));
}

TEST_F(ErrorRecordsTest, OtherKindsWriteNothingButYieldOnce) {
  ASSERT_TRUE(CreateErrorFiles(S));
  for (int32_t kind : {0, 4, -1}) {
    int64_t before = fix.Front.Yields;
    // Called directly rather than through Record, which would raise the size counter for these
    // kinds.
    WriteErrorRecord(S, "/a/", "/b/", kind, " 1% 2");
    EXPECT_EQ(fix.Front.Yields, before + 1) << "kind " << kind;
  }
  ASSERT_TRUE(CloseErrorFiles(S));
  for (int kind = 1; kind <= 3; ++kind)
    EXPECT_EQ(fix.ErrorFile(kind), "") << kind;
}

TEST_F(ErrorRecordsTest, EveryRecordYieldsExactlyOnceAfterItIsComplete) {
  ASSERT_TRUE(CreateErrorFiles(S));
  // A pause closes the files inside the yield; the record must already be whole by then.
  std::string seenAtYield;
  // Closing flushes the file so it can be read here, and reopening lets the later records be
  // written. A yield between the two lines of a size record would leave the "While" line out of
  // the text seen.
  fix.Front.OnYield = [&](int64_t) {
    CloseErrorFiles(S);
    seenAtYield = fix.ErrorFile(3);
    ReopenErrorFiles(S);
  };
  Record(3, "/a/f", "/b/f", " 1% 2");
  EXPECT_EQ(fix.Front.Yields, 1);
  EXPECT_EQ(seenAtYield, CrLfLines({" 1-        \"   /A/F   \"    has size    1  Bytes",
                                    "While   \"   /B/F   \"    has size    2  Bytes", ""}));
  Record(1, "/a/d/", "/b/", "");
  Record(2, "/a/g", "/b/", "");
  EXPECT_EQ(fix.Front.Yields, 3);
  EXPECT_TRUE(S.ReadProblems.empty());
}

TEST_F(ErrorRecordsTest, AppendingAfterReopenContinuesTheFile) {
  ASSERT_TRUE(CreateErrorFiles(S));
  Record(2, "/a/one", "/b/", "");
  ASSERT_TRUE(CloseErrorFiles(S));
  // Reopening must append: the first record stays, and the numbering goes on to 2 because the
  // counter lives in the session, not in the file.
  ASSERT_TRUE(ReopenErrorFiles(S));
  Record(2, "/a/two", "/b/", "");
  ASSERT_TRUE(CloseErrorFiles(S));

  EXPECT_EQ(fix.ErrorFile(2),
            CrLfLines({" 1-        \"   /A/ONE   \"    does not exist in   \"   /B/\"", "",
                       " 2-        \"   /A/TWO   \"    does not exist in   \"   /B/\"", ""}));
  EXPECT_EQ(fix.ErrorFile(1), "");
  EXPECT_EQ(fix.ErrorFile(3), "");
}

TEST_F(ErrorRecordsTest, CreatingTruncatesAnEarlierRun) {
  ASSERT_TRUE(CreateErrorFiles(S));
  Record(1, "/a/d/", "/b/", "");
  ASSERT_TRUE(CloseErrorFiles(S));
  ASSERT_NE(fix.ErrorFile(1), "");

  ASSERT_TRUE(CreateErrorFiles(S));
  ASSERT_TRUE(CloseAllFiles(S));
  for (int kind = 1; kind <= 3; ++kind) {
    // The size comes from stat, which fails on an absent file, so an empty file is told apart from
    // one that was never created.
    struct stat st;
    ASSERT_EQ(stat(ErrorFilePath(S, kind).c_str(), &st), 0) << kind;
    EXPECT_EQ(st.st_size, 0) << kind;
  }
}

TEST_F(ErrorRecordsTest, FileThatCannotBeCreatedStopsTheRun) {
  // Opening a directory for writing fails even for root, whom permission bits would not stop.
  MakeDir(ErrorFilePath(S, 2));  // a directory where file "2" belongs

  EXPECT_FALSE(CreateErrorFiles(S));

  EXPECT_TRUE(S.StopRequested);
  ASSERT_EQ(S.ReadProblems.size(), 1u);
  EXPECT_EQ(S.ReadProblems[0], (ReadProblem{ErrorFilePath(S, 2), "Is a directory"}));
  EXPECT_EQ(fix.Front.Problems, S.ReadProblems);
  CloseAllFiles(S);
  rmdir(ErrorFilePath(S, 2).c_str());
}

TEST_F(ErrorRecordsTest, MissingWorkDirStopsTheRun) {
  // rmdir refuses a directory that is not empty, so this also shows that no error file exists yet.
  ASSERT_EQ(rmdir(S.WorkDir.c_str()), 0);

  EXPECT_FALSE(CreateErrorFiles(S));

  EXPECT_TRUE(S.StopRequested);
  ASSERT_FALSE(S.ReadProblems.empty());
  EXPECT_EQ(S.ReadProblems[0], (ReadProblem{ErrorFilePath(S, 1), "No such file or directory"}));
  MakeDir(S.WorkDir);
}

TEST_F(ErrorRecordsTest, ReopenAfterTheWorkDirVanishedStopsTheRun) {
  ASSERT_TRUE(CreateErrorFiles(S));
  ASSERT_TRUE(CloseErrorFiles(S));
  // The files have to go first, or the rmdir below would fail.
  for (int kind = 1; kind <= 3; ++kind)
    unlink(ErrorFilePath(S, kind).c_str());
  ASSERT_EQ(rmdir(S.WorkDir.c_str()), 0);

  EXPECT_FALSE(ReopenErrorFiles(S));

  EXPECT_TRUE(S.StopRequested);
  ASSERT_FALSE(S.ReadProblems.empty());
  EXPECT_EQ(S.ReadProblems[0].Path, ErrorFilePath(S, 1));
  MakeDir(S.WorkDir);
}

TEST_F(ErrorRecordsTest, WriteThatFailsStopsTheRun) {
  // Writes to this device always fail with "No space left on device"; buffered output may
  // only fail once it is flushed, so the failure must show by the time the files are closed.
  ASSERT_EQ(symlink("/dev/full", ErrorFilePath(S, 2).c_str()), 0);
  // Creation succeeds because opening the device through the link works; only written data is
  // refused.
  ASSERT_TRUE(CreateErrorFiles(S));
  Record(2, "/a/f", "/b/", "");
  CloseErrorFiles(S);

  EXPECT_TRUE(S.StopRequested);
  // Exactly one problem is expected, whether the failure shows at the write or at the close.
  ASSERT_EQ(S.ReadProblems.size(), 1u);
  EXPECT_EQ(S.ReadProblems[0], (ReadProblem{ErrorFilePath(S, 2), "No space left on device"}));
}

}  // namespace
}  // namespace vantrel
