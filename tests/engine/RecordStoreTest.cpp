#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ErrorFiles.h"
#include "RecordStore.h"
#include "RecordText.h"
#include "RunSupport.h"
#include "Session.h"
#include "TestSupport.h"

namespace vantrel {
namespace {

using test::FakeFileSystem;
using test::ReadFile;
using test::SessionFixture;
using test::StartRun;
using test::WriteFile;

std::vector<ErrorRecord> AllRecords(const Session& S, ErrorKind kind) {
  RecordReader reader(RecordStorePath(S, kind));
  std::vector<ErrorRecord> records;
  ErrorRecord record;
  while (reader.Next(record))
    records.push_back(record);
  EXPECT_EQ(reader.Error(), "") << kind;
  return records;
}

// Trees with records of every kind, names holding a newline, CR LF, a tab, a byte that is not
// UTF-8 and mixed case, and paired files whose names differ in case.
void AddTrees(FakeFileSystem& fs) {
  fs.AddDir("/R/only\n1/");
  fs.AddFile("/R/caf\xe9\r\n", 3);
  fs.AddFile("/R/d/Size.TXT", 10);
  fs.AddFile("/S/d/size.txt", 12);
  fs.AddFile("/S/d/t\tab", 1);
  fs.AddDir("/S/d/New/");
  fs.AddFile("/R/d/same", 5);
  fs.AddFile("/S/d/same", 5);
}

// Each store holds the records of its error file, in its order and exactly as on disk: the
// error file's text is the text of the stored records numbered from 1.
TEST(RecordStore, HoldsEveryRecordOfTheRunAsItsErrorFileNumbersThem) {
  FakeFileSystem fs;
  AddTrees(fs);
  SessionFixture fix(fs);
  StartRun(fix.S, "/R/", "/S/");
  ASSERT_EQ(fix.S.Result.DirMissingCount, 2);
  ASSERT_EQ(fix.S.Result.FileMissingCount, 2);
  ASSERT_EQ(fix.S.Result.SizeErrorCount, 1);

  for (ErrorKind kind : kErrorKinds) {
    std::string text;
    int32_t number = 0;
    for (const ErrorRecord& record : AllRecords(fix.S, kind)) {
      EXPECT_EQ(record.Kind, kind);
      text += RecordText(record, ++number);
    }
    EXPECT_EQ(number, fix.S.Result.Count(kind)) << kind;
    EXPECT_EQ(text, fix.ErrorFile(kind)) << kind;
  }
  std::vector<ErrorRecord> sizes = AllRecords(fix.S, ErrorKind::FileSize);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].RelativeA(), "d/Size.TXT");
  EXPECT_EQ(sizes[0].RelativeB(), "d/size.txt");
  EXPECT_EQ(sizes[0].Sizes, (SizePair{10, 12}));
  std::vector<ErrorRecord> files = AllRecords(fix.S, ErrorKind::FileMissing);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].ExistsIn, Side::Tree1);
  EXPECT_EQ(files[0].RelativeA(), "caf\xe9\r\n");
  EXPECT_EQ(files[1].ExistsIn, Side::Tree2);
  EXPECT_EQ(files[1].PathA, "/S/d/t\tab");
  EXPECT_EQ(files[1].PathB, "/R/d/");
}

TEST(RecordStore, ReadsOneRecordByItsNumber) {
  FakeFileSystem fs;
  AddTrees(fs);
  SessionFixture fix(fs);
  StartRun(fix.S, "/R/", "/S/");
  std::vector<ErrorRecord> dirs = AllRecords(fix.S, ErrorKind::DirectoryMissing);
  ASSERT_EQ(dirs.size(), 2u);

  std::string error;
  for (int64_t number : {1, 2}) {
    std::optional<ErrorRecord> record =
        ReadRecord(fix.S, ErrorKind::DirectoryMissing, number, error);
    ASSERT_TRUE(record) << number << error;
    EXPECT_EQ(*record, dirs[static_cast<size_t>(number - 1)]);
  }
  for (int64_t number : {0, 3, -1}) {
    EXPECT_FALSE(ReadRecord(fix.S, ErrorKind::DirectoryMissing, number, error)) << number;
    EXPECT_EQ(error, "") << number;
  }
}

// A pause closes the stores with the error files and the run goes on appending; the next run
// starts them empty.
TEST(RecordStore, APauseContinuesTheStoreAndANewRunEmptiesIt) {
  FakeFileSystem fs;
  for (const char* name : {"a", "b", "c"})
    fs.AddFile(std::string("/R/") + name, 1);
  fs.AddDir("/S/");
  fs.AddDir("/T/");
  SessionFixture fix(fs);
  std::vector<size_t> seenInPause;
  fix.Listener.OnYield = [&](int64_t) {
    if (fix.S.Result.FileMissingCount == 0 || !seenInPause.empty()) return;
    BeginPause(fix.S);
    seenInPause.push_back(AllRecords(fix.S, ErrorKind::FileMissing).size());
    EndPause(fix.S);
  };
  StartRun(fix.S, "/R/", "/S/");
  EXPECT_EQ(seenInPause, std::vector<size_t>{1});
  std::vector<ErrorRecord> records = AllRecords(fix.S, ErrorKind::FileMissing);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[2].PathA, "/R/c");
  // The index goes on where the store does: records written after the pause are found by
  // their numbers too.
  std::string error;
  for (int64_t number : {1, 2, 3}) {
    std::optional<ErrorRecord> record = ReadRecord(fix.S, ErrorKind::FileMissing, number, error);
    ASSERT_TRUE(record) << number << error;
    EXPECT_EQ(*record, records[static_cast<size_t>(number - 1)]);
  }

  fix.Listener.OnYield = nullptr;
  StartRun(fix.S, "/T/", "/S/");
  for (ErrorKind kind : kErrorKinds) {
    EXPECT_TRUE(AllRecords(fix.S, kind).empty()) << kind;
    EXPECT_FALSE(ReadRecord(fix.S, kind, 1, error)) << kind;
    EXPECT_EQ(error, "") << kind;
  }
}

TEST(RecordStore, ADamagedStoreIsSaidToBeDamaged) {
  FakeFileSystem fs;
  AddTrees(fs);
  SessionFixture fix(fs);
  StartRun(fix.S, "/R/", "/S/");
  const std::string path = RecordStorePath(fix.S, ErrorKind::DirectoryMissing);
  const std::string whole = ReadFile(path);

  for (size_t cut : {whole.size() - 1, size_t{2}, whole.size() / 2 + 3}) {
    WriteFile(path, whole.substr(0, cut));
    RecordReader reader(path);
    ErrorRecord record;
    while (reader.Next(record)) {
    }
    EXPECT_EQ(reader.Error(), "The record store " + path + " is damaged") << cut;
  }
  unlink(path.c_str());
  RecordReader missing(path);
  ErrorRecord record;
  EXPECT_FALSE(missing.Next(record));
  EXPECT_EQ(missing.Error(), "Cannot read " + path + ": No such file or directory");
}

// Reading a record by its number trusts the index only as far as the store bears it out.
TEST(RecordStore, ADamagedIndexIsSaidToBeDamaged) {
  FakeFileSystem fs;
  AddTrees(fs);
  SessionFixture fix(fs);
  StartRun(fix.S, "/R/", "/S/");
  const std::string store = RecordStorePath(fix.S, ErrorKind::DirectoryMissing);
  const std::string index = RecordIndexPath(fix.S, ErrorKind::DirectoryMissing);
  const std::string wholeStore = ReadFile(store);
  const std::string wholeIndex = ReadFile(index);
  ASSERT_EQ(wholeIndex.size(), 16u);
  std::string error;

  WriteFile(index, wholeIndex.substr(0, 12));  // record 2's entry cut short
  EXPECT_TRUE(ReadRecord(fix.S, ErrorKind::DirectoryMissing, 1, error)) << error;
  EXPECT_FALSE(ReadRecord(fix.S, ErrorKind::DirectoryMissing, 2, error));
  EXPECT_EQ(error, "The record store " + index + " is damaged");

  WriteFile(index, wholeIndex);
  WriteFile(store, wholeStore.substr(0, wholeStore.size() / 2));  // record 2 cut off
  EXPECT_FALSE(ReadRecord(fix.S, ErrorKind::DirectoryMissing, 2, error));
  EXPECT_EQ(error, "The record store " + store + " is damaged");

  unlink(index.c_str());
  EXPECT_FALSE(ReadRecord(fix.S, ErrorKind::DirectoryMissing, 1, error));
  EXPECT_EQ(error, "Cannot read " + index + ": No such file or directory");
}

TEST(RecordStore, AStoreOrIndexThatCannotBeWrittenEndsTheRun) {
  for (bool ofIndex : {false, true}) {
    FakeFileSystem fs;
    AddTrees(fs);
    SessionFixture fix(fs);
    const std::string path = ofIndex ? RecordIndexPath(fix.S, ErrorKind::FileMissing)
                                     : RecordStorePath(fix.S, ErrorKind::FileMissing);
    // Open files 8 and 11: the store of kind 2 and its index, full from the run's first yield.
    fix.Listener.OnYield = [&](int64_t yield) {
      if (yield == 1) test::FillUp(fix.S, ofIndex ? 11 : 8);
    };
    StartRun(fix.S, "/R/", "/S/");

    EXPECT_EQ(fix.Outcome().End, RunEnd::Failed) << path;
    EXPECT_EQ(fix.Outcome().FailedPath, path);
    EXPECT_EQ(fix.Outcome().FailureReason, "No space left on device") << path;
  }
}

}  // namespace
}  // namespace vantrel
