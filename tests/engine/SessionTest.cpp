/*
 * Checks a Session from its zeroed start through the making, locking and removal of its work
 * directory, plus the building of root paths. The Session reads through a fake file system and
 * reports to a test listener, but the work directories here are real ones below a TempDir, so
 * results are judged by what is left on disk. CreateWorkDir comes first because it fills
 * S.WorkDir, which the error files and RemoveWorkDir then rely on. Both directory calls return an
 * empty string on success and a message otherwise.
 */
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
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

// The entries of a directory other than "." and "..", sorted.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  // A directory that cannot be opened gives an empty list, the same as one without entries.
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  // readdir promises no order, so expected lists must be written in byte order, digits before
  // letters.
  std::sort(names.begin(), names.end());
  return names;
}

struct SessionTest : ::testing::Test {
  // Members are built in this order and destroyed in reverse, so the references S takes to front
  // and fs outlive it.
  FakeFileSystem fs;
  TestListener front;
  Session S{front, fs};
};

// One case: what already occupies the temporary directory, and the name the new work directory
// must get.
struct TakenNames {
  const char* label;
  std::vector<std::string> directories;
  std::vector<std::string> files;
  std::vector<std::string> danglingLinks;
  std::string expected;
};

// GoogleTest finds this overload through the argument's namespace and prints the label in place of
// raw bytes.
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
  // The target "nowhere" is not created, so a check that follows links would report the name as
  // free although it is taken.
  for (const auto& name : taken.danglingLinks) {
    ASSERT_EQ(symlink((temp / "nowhere").c_str(), (temp / name).c_str()), 0);
  }
  FakeFileSystem fs;
  TestListener front;
  Session S(front, fs);

  EXPECT_EQ(CreateWorkDir(S, temp.Path()), "");
  EXPECT_EQ(S.WorkDir, temp / taken.expected);
  struct stat st;
  // lstat does not follow links, so a link to a directory would fail the check below.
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

// With vantrel1 and vantrel3 present the lowest free number is 2, so the gap is filled before 4 is
// tried. "vantrel01" does not count as number 1. The labels become part of the test names, so they
// must be unique and free of spaces.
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
  // A failed call leaves WorkDir empty, and the missing parent is not created on the way.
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
  // The value is copied because setenv may invalidate the pointer that getenv returned.
  std::string saved = old ? old : "";
  setenv("TMPDIR", temp.Path().c_str(), 1);

  std::string message = CreateWorkDir(S);

  // The environment is restored before the checks, for later tests in this process. A variable
  // that was unset is unset again, since an empty TMPDIR is a different state.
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
  // "0" lies just outside the work file names 1 to 3, and like notes.txt and sub it must survive.
  // These leftovers keep the directory itself in place, hence the message.
  for (const char* name : {"1", "2", "3", "result.txt", "notes.txt", "0"}) {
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
  EXPECT_TRUE(Exists(S.WorkDir + "/0"));
  EXPECT_TRUE(Exists(S.WorkDir + "/sub/inner"));
}

// A work directory is the run's own: it holds a lock, locked for as long as the run goes on,
// with the run's process id.
TEST_F(SessionTest, TheWorkDirectoryHoldsALockedLockFileWithTheProcessId) {
  TempDir temp;
  ASSERT_EQ(CreateWorkDir(S, temp.Path()), "");
  EXPECT_EQ(test::ReadFile(S.WorkDir + "/lock"), std::to_string(getpid()) + "\n");
  // A flock lock belongs to the open file description, so this second open conflicts with the
  // run's lock even inside one process. LOCK_NB turns the conflict into an error; without it the
  // test would hang.
  const int other = open((S.WorkDir + "/lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0) << "the run holds its lock";
  close(other);
  EXPECT_EQ(RemoveWorkDir(S), "");
  EXPECT_FALSE(Exists(S.WorkDir));
}

// What earlier runs of the user left (ended by SIGKILL, say) goes when a new work directory
// is made: only directories that are plainly such a run's, and of them only the work files.
TEST_F(SessionTest, WorkDirectoriesThatEarlierRunsLeftAreRemoved) {
  TempDir temp;
  struct Left {
    std::string name;
    std::vector<std::string> files;  // "lock" holds an id
    mode_t mode;
    bool locked;
    std::vector<std::string> stays;  // what is left of it; nothing when it is removed
  };
  const std::vector<std::string> workFiles = {"1", "3.records", "result.txt", "lock"};
  // Only vantrel1 meets every condition. The others depart from it in one respect each: a held
  // lock, a foreign file, no lock file, mode 0755, a name without a plain number. The foreign file
  // alone does not stop the work files beside it from being deleted.
  const Left cases[] = {
      {"vantrel1", workFiles, 0700, false, {}},
      {"vantrel2", workFiles, 0700, true, {"1", "3.records", "lock", "result.txt"}},
      {"vantrel3", {"1", "notes.txt", "lock"}, 0700, false, {"notes.txt"}},
      {"vantrel4", {"1", "result.txt"}, 0700, false, {"1", "result.txt"}},
      {"vantrel5", {"1", "lock"}, 0755, false, {"1", "lock"}},
      {"vantrel-6", {"1", "lock"}, 0700, false, {"1", "lock"}},
  };
  std::vector<int> held;
  for (const Left& left : cases) {
    MakeDir(temp / left.name);
    for (const std::string& file : left.files)
      WriteFile(temp / left.name + "/" + file, file == "lock" ? "4242\n" : "x");
    // Sets the exact mode, which creation alone would leave subject to the umask.
    ASSERT_EQ(chmod((temp / left.name).c_str(), left.mode), 0);
    if (left.locked) {
      // The descriptor stays open until the end of the test, because closing it would release the
      // lock.
      held.push_back(open((temp / left.name + "/lock").c_str(), O_RDWR | O_CLOEXEC));
      ASSERT_EQ(flock(held.back(), LOCK_EX), 0);
    }
  }
  // Being made this moment: the lock file is there, but its owner has not written its id.
  MakeDir(temp / "vantrel7");
  ASSERT_EQ(chmod((temp / "vantrel7").c_str(), 0700), 0);
  WriteFile(temp / "vantrel7/lock", "");

  ASSERT_EQ(CreateWorkDir(S, temp.Path()), "");
  // The name is free again, so old directories are cleared before a number is chosen.
  EXPECT_EQ(S.WorkDir, temp / "vantrel1");
  for (const Left& left : cases) {
    // Skips vantrel1, whose name now belongs to the new directory; its contents are checked below.
    if (left.stays.empty()) continue;
    EXPECT_EQ(Entries(temp / left.name), left.stays) << left.name;
  }
  EXPECT_EQ(Entries(temp / "vantrel7"), std::vector<std::string>{"lock"});
  EXPECT_EQ(Entries(S.WorkDir), std::vector<std::string>{"lock"});
  EXPECT_EQ(RemoveWorkDir(S), "");
  for (int fd : held)
    close(fd);
}

// A TMPDIR so long that the paths of the work files pass PATH_MAX: the files are reached
// through the work directory's descriptor, and the directory goes at the end.
TEST_F(SessionTest, AWorkDirectoryWhosePathsPassPathMaxWorksAndGoes) {
  TempDir temp;
  std::string deep = temp.Path();
  // With PATH_MAX at 4096 the loop ends at 4080 or 4081 characters, in components of at most 200
  // to stay below the name limit. "/vantrel1" adds 9, which still fits, and "/1.records" adds 10
  // more, giving 4099 or 4100.
  while (deep.size() < PATH_MAX - 16) {
    deep += "/" + std::string(std::min<size_t>(200, PATH_MAX - 16 - deep.size()), 'd');
    MakeDir(deep);
  }
  ASSERT_EQ(CreateWorkDir(S, deep), "");
  // Guards the premise: if the path fitted, the rest would prove nothing about long paths.
  ASSERT_GT(S.WorkDir.size() + std::strlen("/1.records"), static_cast<size_t>(PATH_MAX));
  ASSERT_TRUE(CreateErrorFiles(S));
  EXPECT_TRUE(CloseErrorFiles(S));
  EXPECT_EQ(RemoveWorkDir(S), "");
  EXPECT_EQ(Entries(deep), std::vector<std::string>{});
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

// Unlike the untouched session above, Progress now stands at 10, and the FreshStart set by
// CreateWorkDir survives ResetSession.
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

// "/" already ends in a slash and must not become "//".
TEST(MakeRootPathTest, AppendsExactlyOneSlash) {
  EXPECT_EQ(MakeRootPath("/data/old"), "/data/old/");
  EXPECT_EQ(MakeRootPath("/data/old/"), "/data/old/");
  EXPECT_EQ(MakeRootPath("/"), "/");
}

}  // namespace
}  // namespace vantrel
