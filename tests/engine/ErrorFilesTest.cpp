/*
 * Tests the error files of a run, which take numbered text records of missing directories, missing
 * files and differing sizes. Most tests follow one cycle: CreateErrorFiles opens the files, Record
 * raises a counter and writes, CloseErrorFiles brings the text to disk, and only then is it read
 * back and compared byte for byte. The session carries the shared state: the counters in S.Result
 * supply the record numbers, while StopRequested and ReadProblems show how a failure ended the
 * work. The later tests damage the work directory or fill the output to provoke such failures.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "ErrorFiles.h"
#include "RecordText.h"
#include "Session.h"
#include "TestSupport.h"

namespace vantrel {
namespace {

using test::CrLfLines;
using test::FakeFileSystem;
using test::MakeDir;
using test::SessionFixture;

class ErrorFilesTest : public ::testing::Test {
 protected:
  // Declaration order matters here: fix is built on fs and S refers into fix, so fs has to be
  // constructed first and destroyed last.
  FakeFileSystem fs;
  SessionFixture fix{fs};
  Session& S = fix.S;

  // Raises the kind's counter and writes, as every caller does.
  void Record(ErrorKind kind, const std::string& a, const std::string& b, SizePair sizes = {}) {
    ErrorRecord record;
    record.Kind = kind;
    record.PathA = a;
    record.PathB = b;
    record.Sizes = sizes;
    // The record takes its number from this counter, so raising it has to come before the write.
    // With FileMissingCount set to 11, the line written next begins with 12.
    ++S.Result.Count(kind);
    WriteErrorRecord(S, record);
  }
};

TEST_F(ErrorFilesTest, WorkedExamplesByteForByte) {
  ASSERT_TRUE(CreateErrorFiles(S));
  Record(ErrorKind::DirectoryMissing, "C:/Data/Old/", "D:/Backup/");
  S.Result.FileMissingCount = 11;
  Record(ErrorKind::FileMissing, "D:/Backup/Notes.txt", "C:/Data/");
  S.Result.SizeErrorCount = 2;
  // The first size belongs to PathA and the second to PathB: 24576 appears in the numbered line,
  // 25088 in the line starting with "While".
  Record(ErrorKind::FileSize, "C:/Data/Report.doc", "D:/Backup/Report.doc", {24576, 25088});
  ASSERT_TRUE(CloseErrorFiles(S));

  // The number and its dash are padded to ten columns after a leading space, so "1-" is followed
  // by eight spaces and "12-" by seven, and the quote stays in the same column.
  const std::string dirLine =
      " 1-        \"   C:/DATA/OLD/   \"    does not exist in   \"   D:/BACKUP/\"";
  const std::string fileLine =
      " 12-       \"   D:/BACKUP/NOTES.TXT   \"    does not exist in   \"   C:/DATA/\"";
  const std::string sizeLine1 =
      " 3-        \"   C:/DATA/REPORT.DOC   \"    has size    24576  Bytes";
  const std::string sizeLine2 =
      "While   \"   D:/BACKUP/REPORT.DOC   \"    has size    25088  Bytes";
  // These lengths check the literals above rather than the program, so that a space lost while
  // editing them is noticed.
  EXPECT_EQ(dirLine.size(), 70u);
  EXPECT_EQ(fileLine.size(), 75u);
  EXPECT_EQ(sizeLine1.size(), 65u);
  EXPECT_EQ(sizeLine2.size(), 64u);

  // The empty last element stands for the blank line that ends each record.
  EXPECT_EQ(fix.ErrorFile(ErrorKind::DirectoryMissing), CrLfLines({dirLine, ""}));
  EXPECT_EQ(fix.ErrorFile(ErrorKind::FileMissing), CrLfLines({fileLine, ""}));
  EXPECT_EQ(fix.ErrorFile(ErrorKind::FileSize), CrLfLines({sizeLine1, sizeLine2, ""}));
}

// The record keeps the paths exactly as on disk, where each tree's part begins and which
// side has the entry; only its text is upper-cased.
TEST_F(ErrorFilesTest, RecordsKeepThePathsAsOnDiskRelativeToEachRoot) {
  S.Tree[0].RootPath = "/data/Tree/";
  S.Tree[1].RootPath = "/mnt/b\xff/";

  // PathA is built on the root of the side that has the entry, here tree 2, and PathB on the other
  // root, whichever tree comes first in the session.
  ErrorRecord dir = DirectoryMissingRecord(S, Side::Tree2, "sub/Neu/", "sub/");
  EXPECT_EQ(dir.Kind, ErrorKind::DirectoryMissing);
  EXPECT_EQ(dir.ExistsIn, Side::Tree2);
  EXPECT_EQ(dir.PathA, "/mnt/b\xff/sub/Neu/");
  EXPECT_EQ(dir.PathB, "/data/Tree/sub/");
  EXPECT_EQ(dir.RelativeA(), "sub/Neu/");
  EXPECT_EQ(dir.RelativeB(), "sub/");

  ErrorRecord file = FileMissingRecord(S, Side::Tree1, "/data/Tree/", "Caf\xe9.txt", "/mnt/b\xff/");
  EXPECT_EQ(file.ExistsIn, Side::Tree1);
  EXPECT_EQ(file.PathA, "/data/Tree/Caf\xe9.txt");
  EXPECT_EQ(file.RelativeA(), "Caf\xe9.txt");
  // PathB is the root of tree 2 itself, so nothing is left of it once the root is taken off.
  EXPECT_EQ(file.RelativeB(), "");

  ErrorRecord size =
      FileSizeRecord(S, "/data/Tree/x/", "Readme.TXT", "/mnt/b\xff/x/", "readme.txt", {3, 5});
  EXPECT_EQ(size.ExistsIn, Side::Both);
  EXPECT_EQ(size.RelativeA(), "x/Readme.TXT");
  EXPECT_EQ(size.RelativeB(), "x/readme.txt");
  EXPECT_EQ(size.Sizes, (SizePair{3, 5}));
  EXPECT_EQ(RecordText(size, 4),
            CrLfLines({" 4-        \"   /DATA/TREE/X/README.TXT   \"    has size    3  Bytes",
                       "While   \"   /MNT/B\xff/X/README.TXT   \"    has size    5  Bytes", ""}));
}

TEST_F(ErrorFilesTest, RecordsCarryTheCounterAndUpperCasePathsOnly) {
  ASSERT_TRUE(CreateErrorFiles(S));
  // Raised by one, this gives 1234567890. Its ten digits and the dash overflow the ten padded
  // columns, so the quote follows at once and stands one column further right.
  S.Result.FileMissingCount = 1234567889;
  Record(ErrorKind::FileMissing, "/home/Zoë/café/Mixed.Txt", "/srv/ñ/");
  S.Result.SizeErrorCount = 8;
  Record(ErrorKind::FileSize, "/a/b\xff\xfe.c", "/x/été", {1, -2});
  ASSERT_TRUE(CloseErrorFiles(S));

  EXPECT_EQ(fix.ErrorFile(ErrorKind::FileMissing),
            CrLfLines({" 1234567890-\"   /HOME/ZOË/CAFÉ/MIXED.TXT   \"    does not exist in   "
                       "\"   /SRV/Ñ/\"",
                       ""}));
  // Invalid bytes are kept as they are; a negative size has its sign where the space was.
  EXPECT_EQ(fix.ErrorFile(ErrorKind::FileSize),
            CrLfLines({" 9-        \"   /A/B\xff\xfe.C   \"    has size    1  Bytes",
                       "While   \"   /X/ÉTÉ   \"    has size   -2  Bytes", ""}));
}

TEST_F(ErrorFilesTest, OtherKindsWriteNothingButYieldOnce) {
  ASSERT_TRUE(CreateErrorFiles(S));
  for (int32_t number : {0, 4, -1}) {
    // Yields keeps counting across the loop, so each pass compares with the value it started from.
    int64_t before = fix.Listener.Yields;
    ErrorRecord record;
    record.Kind = static_cast<ErrorKind>(number);
    record.PathA = "/a/";
    record.PathB = "/b/";
    WriteErrorRecord(S, record);
    EXPECT_EQ(fix.Listener.Yields, before + 1) << "kind " << number;
  }
  ASSERT_TRUE(CloseErrorFiles(S));
  for (ErrorKind kind : kErrorKinds)
    EXPECT_EQ(fix.ErrorFile(kind), "") << kind;
}

TEST_F(ErrorFilesTest, EveryRecordYieldsExactlyOnceAfterItIsComplete) {
  ASSERT_TRUE(CreateErrorFiles(S));
  // A pause closes the files inside the yield; the record must already be whole by then.
  std::string seenAtYield;
  fix.Listener.OnYield = [&](int64_t) {
    CloseErrorFiles(S);
    seenAtYield = fix.ErrorFile(ErrorKind::FileSize);
    // The files must be open again when the yield returns, because the records below are written
    // through the same session.
    ReopenErrorFiles(S);
  };
  Record(ErrorKind::FileSize, "/a/f", "/b/f", {1, 2});
  EXPECT_EQ(fix.Listener.Yields, 1);
  EXPECT_EQ(seenAtYield, CrLfLines({" 1-        \"   /A/F   \"    has size    1  Bytes",
                                    "While   \"   /B/F   \"    has size    2  Bytes", ""}));
  Record(ErrorKind::DirectoryMissing, "/a/d/", "/b/");
  Record(ErrorKind::FileMissing, "/a/g", "/b/");
  EXPECT_EQ(fix.Listener.Yields, 3);
  EXPECT_TRUE(S.Result.ReadProblems.empty());
}

TEST_F(ErrorFilesTest, AppendingAfterReopenContinuesTheFile) {
  ASSERT_TRUE(CreateErrorFiles(S));
  Record(ErrorKind::FileMissing, "/a/one", "/b/");
  ASSERT_TRUE(CloseErrorFiles(S));
  // Reopening must append and not truncate. The second record is numbered 2 because the counter
  // lives in S.Result and is untouched by closing.
  ASSERT_TRUE(ReopenErrorFiles(S));
  Record(ErrorKind::FileMissing, "/a/two", "/b/");
  ASSERT_TRUE(CloseErrorFiles(S));

  EXPECT_EQ(fix.ErrorFile(ErrorKind::FileMissing),
            CrLfLines({" 1-        \"   /A/ONE   \"    does not exist in   \"   /B/\"", "",
                       " 2-        \"   /A/TWO   \"    does not exist in   \"   /B/\"", ""}));
  EXPECT_EQ(fix.ErrorFile(ErrorKind::DirectoryMissing), "");
  EXPECT_EQ(fix.ErrorFile(ErrorKind::FileSize), "");
}

TEST_F(ErrorFilesTest, CreatingTruncatesAnEarlierRun) {
  ASSERT_TRUE(CreateErrorFiles(S));
  Record(ErrorKind::DirectoryMissing, "/a/d/", "/b/");
  ASSERT_TRUE(CloseErrorFiles(S));
  ASSERT_NE(fix.ErrorFile(ErrorKind::DirectoryMissing), "");

  ASSERT_TRUE(CreateErrorFiles(S));
  ASSERT_TRUE(CloseAllFiles(S));
  for (ErrorKind kind : kErrorKinds) {
    struct stat st;
    // Calling stat proves that each file exists as well as being empty.
    ASSERT_EQ(stat(ErrorFilePath(S, kind).c_str(), &st), 0) << kind;
    EXPECT_EQ(st.st_size, 0) << kind;
  }
}

TEST_F(ErrorFilesTest, FileThatCannotBeCreatedStopsTheRun) {
  MakeDir(ErrorFilePath(S, ErrorKind::FileMissing));  // a directory where file "2" belongs

  EXPECT_FALSE(CreateErrorFiles(S));

  EXPECT_TRUE(S.StopRequested);
  ASSERT_EQ(S.Result.ReadProblems.size(), 1u);
  EXPECT_EQ(S.Result.ReadProblems[0],
            (ReadProblem{ErrorFilePath(S, ErrorKind::FileMissing), "Is a directory"}));
  EXPECT_EQ(fix.Listener.Problems, S.Result.ReadProblems);
  CloseAllFiles(S);
  // The test put a directory where a file belongs, and a directory needs rmdir instead of unlink.
  rmdir(ErrorFilePath(S, ErrorKind::FileMissing).c_str());
}

TEST_F(ErrorFilesTest, MissingWorkDirStopsTheRun) {
  // A directory can be removed only when empty, so the lock file has to go first.
  ASSERT_EQ(unlink((S.WorkDir + "/lock").c_str()), 0);
  ASSERT_EQ(rmdir(S.WorkDir.c_str()), 0);

  EXPECT_FALSE(CreateErrorFiles(S));

  EXPECT_TRUE(S.StopRequested);
  ASSERT_FALSE(S.Result.ReadProblems.empty());
  EXPECT_EQ(S.Result.ReadProblems[0], (ReadProblem{ErrorFilePath(S, ErrorKind::DirectoryMissing),
                                                   "No such file or directory"}));
  // S.WorkDir still names this path, so the directory is put back before the fixture is torn down.
  MakeDir(S.WorkDir);
}

TEST_F(ErrorFilesTest, ReopenAfterTheWorkDirVanishedStopsTheRun) {
  ASSERT_TRUE(CreateErrorFiles(S));
  ASSERT_TRUE(CloseErrorFiles(S));
  // Each kind has three files: its text, its record store and its index. The results of unlink are
  // not checked, but any file left behind makes the rmdir below fail.
  for (ErrorKind kind : kErrorKinds) {
    unlink(ErrorFilePath(S, kind).c_str());
    unlink(RecordStorePath(S, kind).c_str());
    unlink(RecordIndexPath(S, kind).c_str());
  }
  ASSERT_EQ(unlink((S.WorkDir + "/lock").c_str()), 0);
  ASSERT_EQ(rmdir(S.WorkDir.c_str()), 0);

  EXPECT_FALSE(ReopenErrorFiles(S));

  EXPECT_TRUE(S.StopRequested);
  ASSERT_FALSE(S.Result.ReadProblems.empty());
  EXPECT_EQ(S.Result.ReadProblems[0].Path, ErrorFilePath(S, ErrorKind::DirectoryMissing));
  MakeDir(S.WorkDir);
}

TEST_F(ErrorFilesTest, WriteThatFailsStopsTheRun) {
  // Buffered output may only fail once it is flushed, so the failure must show by the time
  // the files are closed.
  ASSERT_TRUE(CreateErrorFiles(S));
  test::FillUp(S, KindNumber(ErrorKind::FileMissing));
  Record(ErrorKind::FileMissing, "/a/f", "/b/");
  // The return value is ignored because the failure may already have shown during the write; the
  // checks below hold either way.
  CloseErrorFiles(S);

  EXPECT_TRUE(S.StopRequested);
  // Exactly one problem is expected, so the failure must be reported once even if both the write
  // and the close run into it.
  ASSERT_EQ(S.Result.ReadProblems.size(), 1u);
  EXPECT_EQ(S.Result.ReadProblems[0],
            (ReadProblem{ErrorFilePath(S, ErrorKind::FileMissing), "No space left on device"}));
}

}  // namespace
}  // namespace vantrel
