#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "ComparisonRun.h"
#include "ErrorFiles.h"
#include "Session.h"
#include "TestSupport.h"

namespace vantrel {
namespace {

using test::Exists;
using test::FakeFileSystem;
using test::MakeDir;
using test::TempDir;
using test::TestListener;
using test::WriteFile;

struct SessionTest : ::testing::Test {
  FakeFileSystem fs;
  TestListener front;
  Session S{front, fs};
};

struct TakenNames {
  const char* label;
  std::vector<std::string> directories;
  std::vector<std::string> files;
  std::vector<std::string> danglingLinks;
  std::string expected;
};

void PrintTo(const TakenNames& value, std::ostream* out) {
  *out << value.label;
}

class WorkDirNumberTest : public ::testing::TestWithParam<TakenNames> {};

TEST_P(WorkDirNumberTest, TakesTheFirstFreeNumber) {
  const TakenNames& taken = GetParam();
  TempDir temp;
  for (const auto& name : taken.directories)
    MakeDir(temp / name);
  for (const auto& name : taken.files)
    WriteFile(temp / name, "x");
  for (const auto& name : taken.danglingLinks) {
    ASSERT_EQ(symlink((temp / "nowhere").c_str(), (temp / name).c_str()), 0);
  }
  FakeFileSystem fs;
  TestListener front;
  Session S(front, fs);

  EXPECT_EQ(CreateWorkDir(S, temp.Path()), "");
  EXPECT_EQ(S.WorkDir, temp / taken.expected);
  struct stat st;
  ASSERT_EQ(lstat(S.WorkDir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_TRUE(S.FreshStart);
  for (const auto& name : taken.danglingLinks) {
    struct stat link;
    ASSERT_EQ(lstat((temp / name).c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link was replaced";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Candidates, WorkDirNumberTest,
    ::testing::Values(TakenNames{"Nothing", {}, {}, {}, "vantrel1"},
                      TakenNames{"DirectoryThenFile", {"vantrel1"}, {"vantrel2"}, {}, "vantrel3"},
                      TakenNames{"DanglingLink", {}, {}, {"vantrel1"}, "vantrel2"},
                      TakenNames{"GapIsReused", {"vantrel1", "vantrel3"}, {}, {}, "vantrel2"},
                      TakenNames{
                          "OtherNamesIgnored", {"vantrel", "vantrel01"}, {}, {}, "vantrel1"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(SessionTest, MissingTempDirGivesMessageWithPath) {
  TempDir temp;
  std::string missing = temp / "absent";

  std::string message = CreateWorkDir(S, missing);

  EXPECT_NE(message, "");
  EXPECT_NE(message.find(missing), std::string::npos) << message;
  EXPECT_NE(message.find("No such file or directory"), std::string::npos) << message;
  EXPECT_EQ(S.WorkDir, "");
  EXPECT_FALSE(Exists(missing));
}

TEST_F(SessionTest, TempDirThatIsAFileGivesMessageWithPath) {
  TempDir temp;
  std::string file = temp / "plain";
  WriteFile(file, "");

  std::string message = CreateWorkDir(S, file);

  EXPECT_NE(message.find(file), std::string::npos) << message;
  EXPECT_EQ(S.WorkDir, "");
}

TEST_F(SessionTest, DefaultLocationIsTmpdir) {
  TempDir temp;
  const char* old = std::getenv("TMPDIR");
  std::string saved = old ? old : "";
  setenv("TMPDIR", temp.Path().c_str(), 1);

  std::string message = CreateWorkDir(S);

  if (old) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  EXPECT_EQ(message, "");
  EXPECT_EQ(S.WorkDir, temp / "vantrel1");
  EXPECT_EQ(RemoveWorkDir(S), "");
}

TEST_F(SessionTest, RemoveWorkDirDeletesTheProgramsFilesAndTheDirectory) {
  TempDir temp;
  ASSERT_EQ(CreateWorkDir(S, temp.Path()), "");
  ASSERT_TRUE(CreateErrorFiles(S));  // still open: removal closes them first
  WriteFile(S.WorkDir + "/result.txt", "report");

  EXPECT_EQ(RemoveWorkDir(S), "");
  EXPECT_FALSE(Exists(S.WorkDir));
}

TEST_F(SessionTest, RemoveWorkDirOfAnEmptyDirectory) {
  TempDir temp;
  ASSERT_EQ(CreateWorkDir(S, temp.Path()), "");

  EXPECT_EQ(RemoveWorkDir(S), "");
  EXPECT_FALSE(Exists(S.WorkDir));
}

TEST_F(SessionTest, RemoveWorkDirLeavesForeignEntriesAndSaysSo) {
  TempDir temp;
  ASSERT_EQ(CreateWorkDir(S, temp.Path()), "");
  for (const char* name : {"1", "2", "3", "result.txt", "notes.txt", "4"}) {
    WriteFile(S.WorkDir + "/" + name, "x");
  }
  MakeDir(S.WorkDir + "/sub");
  WriteFile(S.WorkDir + "/sub/inner", "x");

  std::string message = RemoveWorkDir(S);

  EXPECT_NE(message.find(S.WorkDir), std::string::npos) << message;
  for (const char* name : {"1", "2", "3", "result.txt"}) {
    EXPECT_FALSE(Exists(S.WorkDir + "/" + name)) << name;
  }
  EXPECT_TRUE(Exists(S.WorkDir + "/notes.txt"));
  EXPECT_TRUE(Exists(S.WorkDir + "/4"));
  EXPECT_TRUE(Exists(S.WorkDir + "/sub/inner"));
}

TEST_F(SessionTest, ProcessStartIsAllZero) {
  EXPECT_EQ(S.Progress, 0.0f);
  EXPECT_FALSE(S.DirsSelected || S.Proceed || S.ProgressVisible || S.StopRequested ||
               S.FreshStart || S.RunActive);
  EXPECT_EQ(S.Result.DirMissingCount + S.Result.FileMissingCount + S.Result.SizeErrorCount +
                S.MatchedDirCount,
            0);
  EXPECT_EQ(S.Tree[0].DirCount + S.Tree[1].DirCount + S.Tree[0].FileCount + S.Tree[1].FileCount, 0);
  EXPECT_TRUE(S.Tree[0].DirTable.Empty() && S.Tree[0].FileTable.Empty() && S.MatchedDirs.Empty());
}

TEST_F(SessionTest, StateAfterStartUp) {
  TempDir temp;
  ASSERT_EQ(CreateWorkDir(S, temp.Path()), "");
  ResetSession(S);

  EXPECT_TRUE(S.FreshStart);
  EXPECT_FALSE(S.DirsSelected);
  EXPECT_FALSE(S.RunActive);
  EXPECT_FALSE(S.ProgressVisible);
  EXPECT_FALSE(S.Proceed);
  EXPECT_FALSE(S.StopRequested);
  EXPECT_EQ(S.Progress, 10.0f);
  EXPECT_EQ(S.Result.DirMissingCount, 0);
  EXPECT_EQ(S.Result.FileMissingCount, 0);
  EXPECT_EQ(S.Result.SizeErrorCount, 0);
  EXPECT_EQ(RemoveWorkDir(S), "");
}

TEST(MakeRootPathTest, AppendsExactlyOneSlash) {
  EXPECT_EQ(MakeRootPath("/data/old"), "/data/old/");
  EXPECT_EQ(MakeRootPath("/data/old/"), "/data/old/");
  EXPECT_EQ(MakeRootPath("/"), "/");
}

}  // namespace
}  // namespace vantrel
