#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "ErrorFiles.h"
#include "ExclusionPatterns.h"
#include "Report.h"
#include "RunSupport.h"
#include "Session.h"
#include "TestSupport.h"
#include "Unprivileged.h"

namespace vantrel {
namespace {

using test::CrLfLines;
using test::Exists;
using test::FakeFileSystem;
using test::ReadFile;
using test::SessionFixture;
using test::StartRun;
using test::TempDir;
using test::WriteFile;

// The report of a run that compared /Data/ with /Backup/: /Data/Old/ has no counterpart, no
// file is missing, Report.doc has 24576 bytes in tree 1 and 25088 in tree 2.
const std::string kExampleReport = CrLfLines({
    "",
    "--------------------  DIRECTORY MISSING ERRORS",
    "",
    "",
    "",
    " 1-        \"   /DATA/OLD/   \"    does not exist in   \"   /BACKUP/\"",
    "",
    "",
    "--------------------  FILE MISSING ERRORS",
    "",
    "",
    "",
    "                            NO FILE MISSING ERRORS FOUND",
    "",
    "",
    "--------------------  FILE SIZE ERRORS",
    "",
    "",
    "",
    " 1-        \"   /DATA/REPORT.DOC   \"    has size    24576  Bytes",
    "While      \"   /BACKUP/REPORT.DOC   \"    has size    25088  Bytes",
    "",
});

void AddExampleTrees(FakeFileSystem& fs) {
  fs.AddDir("/Data/Old/");
  fs.AddFile("/Data/Report.doc", 24576);
  fs.AddFile("/Backup/Report.doc", 25088);
}

// One section of a report: its heading block, then the records or the fixed line.
std::string Section(const std::string& heading, const std::string& records) {
  std::string text = CrLfLines({"", "--------------------  " + heading, "", "", ""});
  if (records.empty())
    return text + CrLfLines({std::string(28, ' ') + "NO " + heading + " FOUND", ""});
  return text + records;
}

class ReportTest : public ::testing::Test {
 protected:
  FakeFileSystem fs;
  SessionFixture fix{fs};
  Session& S = fix.S;
  TempDir out;

  void RunExample() {
    AddExampleTrees(fs);
    StartRun(S, "/Data/", "/Backup/");
    ASSERT_EQ(S.Result.DirMissingCount, 1);
    ASSERT_EQ(S.Result.FileMissingCount, 0);
    ASSERT_EQ(S.Result.SizeErrorCount, 1);
  }
};

TEST_F(ReportTest, ExampleReportByteForByte) {
  RunExample();
  ASSERT_EQ(BuildReport(S), "");
  EXPECT_EQ(ReadFile(ReportPath(S)), kExampleReport);
  // The error files are left as they were, so the report can be built again.
  EXPECT_EQ(ReadFile(ErrorFilePath(S, ErrorKind::FileSize)),
            CrLfLines({" 1-        \"   /DATA/REPORT.DOC   \"    has size    24576  Bytes",
                       "While   \"   /BACKUP/REPORT.DOC   \"    has size    25088  Bytes", ""}));
  ASSERT_EQ(BuildReport(S), "");
  EXPECT_EQ(ReadFile(ReportPath(S)), kExampleReport);
}

TEST_F(ReportTest, AKindWithoutRecordsDoesNotReadItsFile) {
  RunExample();
  WriteFile(ErrorFilePath(S, ErrorKind::FileMissing), "stale line\r\n\r\n");
  ASSERT_EQ(BuildReport(S), "");
  EXPECT_EQ(ReadFile(ReportPath(S)), kExampleReport);
  ASSERT_EQ(unlink(ErrorFilePath(S, ErrorKind::FileMissing).c_str()), 0);
  ASSERT_EQ(BuildReport(S), "");
  EXPECT_EQ(ReadFile(ReportPath(S)), kExampleReport);
}

// A name holding CR LF splits its record's line in the error file; the piece after it may
// begin with "W" and still is no "While" line of the record.
TEST_F(ReportTest, OnlyTheSizeRecordsOwnWhileLineIsRewritten) {
  fs.AddFile("/R/x\r\nWhatever", 1);
  fs.AddFile("/S/x\r\nWhatever", 2);
  fs.AddFile("/R/y", 3);
  fs.AddFile("/S/y", 4);
  StartRun(S, "/R/", "/S/");
  ASSERT_EQ(BuildReport(S), "");
  const std::string size =
      " 1-        \"   /R/X\r\nWHATEVER   \"    has size    1  Bytes\r\n"
      "While      \"   /S/X\r\nWHATEVER   \"    has size    2  Bytes\r\n\r\n"
      " 2-        \"   /R/Y   \"    has size    3  Bytes\r\n"
      "While      \"   /S/Y   \"    has size    4  Bytes\r\n\r\n";
  EXPECT_EQ(ReadFile(ReportPath(S)), Section("DIRECTORY MISSING ERRORS", "") +
                                         Section("FILE MISSING ERRORS", "") +
                                         Section("FILE SIZE ERRORS", size));
}

TEST_F(ReportTest, ALoneLineFeedOrReturnInANameStaysInsideItsLine) {
  fs.AddFile("/R/x\nWide", 1);
  fs.AddFile("/R/y\rWord", 2);
  fs.AddFile("/S/y\rWord", 3);
  StartRun(S, "/R/", "/S/");
  ASSERT_EQ(BuildReport(S), "");
  const std::string missing =
      " 1-        \"   /R/X\nWIDE   \"    does not exist in   \"   /S/\"\r\n\r\n";
  const std::string size =
      " 1-        \"   /R/Y\rWORD   \"    has size    2  Bytes\r\n"
      "While      \"   /S/Y\rWORD   \"    has size    3  Bytes\r\n\r\n";
  EXPECT_EQ(ReadFile(ReportPath(S)), Section("DIRECTORY MISSING ERRORS", "") +
                                         Section("FILE MISSING ERRORS", missing) +
                                         Section("FILE SIZE ERRORS", size));
}

TEST_F(ReportTest, ANameHoldingCrLfAndWIsNotMistakenForASizeRecordLine) {
  fs.AddFile("/R/x\r\nWide", 1);
  fs.AddDir("/S/");
  StartRun(S, "/R/", "/S/");
  ASSERT_EQ(BuildReport(S), "");
  const std::string missing =
      " 1-        \"   /R/X\r\nWIDE   \"    does not exist in   \"   /S/\"\r\n\r\n";
  EXPECT_EQ(ReadFile(ReportPath(S)), Section("DIRECTORY MISSING ERRORS", "") +
                                         Section("FILE MISSING ERRORS", missing) +
                                         Section("FILE SIZE ERRORS", ""));
}

// A report that cannot be written: the build says why and leaves no error file open.
TEST_F(ReportTest, AReportThatCannotBeWrittenClosesTheErrorFileItWasCopying) {
  for (int i = 0; i < 200; ++i)
    fs.AddFile("/R/a-file-that-only-one-side-has-" + std::to_string(i), 1);
  fs.AddDir("/S/");
  StartRun(S, "/R/", "/S/");
  ASSERT_EQ(S.Result.FileMissingCount, 200);
  // The first section fits below this size; the records of the second (about 15 KB) do not.
  struct rlimit unlimited {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
  struct rlimit small = unlimited;
  small.rlim_cur = 8192;
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string message = BuildReport(S);
  setrlimit(RLIMIT_FSIZE, &unlimited);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(message, "Cannot write " + ReportPath(S) + ": File too large");
  for (int number = 0; number < 10; ++number)
    EXPECT_EQ(S.Files.Get(number), nullptr) << number;
}

TEST_F(ReportTest, ProblemsOfTheRunFormAFourthSection) {
  fs.AddFile("/R/q", 1);
  fs.FailQuery("/R/q", EIO);
  fs.AddDir("/R/locked/");
  fs.AddFile("/R/locked/a", 1);
  fs.FailListing("/R/locked/", EACCES);
  fs.AddFile("/S/locked/z", 1);
  StartRun(S, "/R/", "/S/");
  ASSERT_EQ(BuildReport(S), "");
  EXPECT_EQ(ReadFile(ReportPath(S)),
            Section("DIRECTORY MISSING ERRORS", "") + Section("FILE MISSING ERRORS", "") +
                Section("FILE SIZE ERRORS", "") +
                CrLfLines({"", "--------------------  ENTRIES THAT COULD NOT BE READ", "", "", "",
                           "\"   /R/q   \"    Input/output error",
                           "\"   /R/locked/   \"    Permission denied", ""}));
}

TEST_F(ReportTest, SaveWritesANewFileAndReplacesAnOldOne) {
  RunExample();
  const std::string dest = out / "report.txt";
  ASSERT_EQ(SaveReport(S, dest), "");
  EXPECT_EQ(ReadFile(dest), kExampleReport);
  EXPECT_FALSE(Exists(ReportPath(S)));

  WriteFile(dest, "an older report");
  ASSERT_EQ(SaveReport(S, dest), "");
  EXPECT_EQ(ReadFile(dest), kExampleReport);

  // A second save under another name gives the same bytes and leaves the first file alone.
  const std::string second = out / "again.txt";
  ASSERT_EQ(SaveReport(S, second), "");
  EXPECT_EQ(ReadFile(second), kExampleReport);
  EXPECT_EQ(ReadFile(dest), kExampleReport);
}

TEST_F(ReportTest, FailedSaveNamesTheReasonAndLosesNothing) {
  RunExample();
  test::MakeDir(out / "taken.txt");
  WriteFile(out / "taken.txt/inside", "kept");
  WriteFile(out / "plain", "a file, not a directory");
  struct Case {
    std::string dest, dir, reason;
  };
  for (const Case& c :
       std::vector<Case>{{out / "missing/report.txt", out / "missing", "No such file or directory"},
                         {out / "plain/report.txt", out / "plain", "Not a directory"},
                         {out / "taken.txt", out.Path(), "Is a directory"}}) {
    std::string message = SaveReport(S, c.dest);
    EXPECT_NE(message.find(c.reason), std::string::npos) << c.dest << ": " << message;
    EXPECT_NE(message.find(c.dir), std::string::npos) << c.dest << ": " << message;
    EXPECT_EQ(ReadFile(ReportPath(S)), kExampleReport) << c.dest;
  }
  EXPECT_EQ(ReadFile(out / "taken.txt/inside"), "kept");
  EXPECT_EQ(ReadFile(out / "plain"), "a file, not a directory");
  EXPECT_FALSE(Exists(out / "missing"));
}

TEST_F(ReportTest, SaveOntoWhatMayNotBeWrittenFailsAndKeepsTheOldFile) {
  if (geteuid() == 0) return test::RerunAsUnprivilegedUser();
  RunExample();
  test::MakeDir(out / "ro");
  WriteFile(out / "ro/report.txt", "older");
  WriteFile(out / "readonly.txt", "older");
  ASSERT_EQ(chmod((out / "ro").c_str(), 0555), 0);
  ASSERT_EQ(chmod((out / "readonly.txt").c_str(), 0444), 0);
  // The message names what refused: the directory where no file may be created, or the file.
  struct Case {
    std::string dest, refused;
  };
  for (const Case& c : std::vector<Case>{{out / "ro/report.txt", out / "ro: "},
                                         {out / "readonly.txt", out / "readonly.txt: "}}) {
    const std::string& dest = c.dest;
    std::string message = SaveReport(S, dest);
    EXPECT_NE(message.find("Permission denied"), std::string::npos) << message;
    EXPECT_NE(message.find(c.refused), std::string::npos) << message;
    EXPECT_EQ(ReadFile(dest), "older");
    EXPECT_EQ(ReadFile(ReportPath(S)), kExampleReport);
  }
  chmod((out / "ro").c_str(), 0755);
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  return names;
}

// The last section of the report of a run that ended early.
std::string NotComplete(const std::string& reason) {
  return CrLfLines(
      {"", "--------------------  COMPARISON NOT COMPLETE", "", "", "", "   " + reason, ""});
}

std::string ProblemSection(const std::string& path, const std::string& reason) {
  return CrLfLines({"", "--------------------  ENTRIES THAT COULD NOT BE READ", "", "", "",
                    "\"   " + path + "   \"    " + reason, ""});
}

// Each way a run can end early, on the example trees: the report keeps what was found and
// ends with the section that says why it is not complete.
TEST(ReportOfAnIncompleteRun, SaysWhyAtTheEnd) {
  int64_t lastYield = 0;
  {
    FakeFileSystem fs;
    AddExampleTrees(fs);
    SessionFixture fix(fs);
    StartRun(fix.S, "/Data/", "/Backup/");
    lastYield = fix.Listener.Yields;
  }
  const std::string nothing = Section("DIRECTORY MISSING ERRORS", "") +
                              Section("FILE MISSING ERRORS", "") + Section("FILE SIZE ERRORS", "");
  struct Case {
    const char* name;
    // Sets the case up, and returns the report it must give.
    std::function<std::string(FakeFileSystem&, SessionFixture&)> setUp;
  };
  const Case cases[] = {
      {"stop at the last yield",
       [&](FakeFileSystem&, SessionFixture& fix) {
         fix.Listener.StopAtYield(lastYield);
         return kExampleReport + NotComplete("The comparison was stopped before it ended.");
       }},
      {"stop asked for at a yield the run never reaches",
       [&](FakeFileSystem&, SessionFixture& fix) {
         fix.Listener.StopAtYield(lastYield + 1);
         return kExampleReport;
       }},
      {"unreadable root",
       [&](FakeFileSystem& fs, SessionFixture&) {
         fs.FailListing("/Backup/", EACCES);
         return nothing + ProblemSection("/Backup/", "Permission denied") +
                NotComplete("/Backup/: Permission denied");
       }},
      {"error file that cannot be created",
       [&](FakeFileSystem&, SessionFixture& fix) {
         const std::string file2 = ErrorFilePath(fix.S, ErrorKind::FileMissing);
         test::MakeDir(file2);
         return nothing + ProblemSection(file2, "Is a directory") +
                NotComplete(file2 + ": Is a directory");
       }},
      {"record store that cannot be written",
       [&](FakeFileSystem&, SessionFixture& fix) {
         const std::string store = RecordStorePath(fix.S, ErrorKind::FileSize);
         // Open file 9, the store of kind 3, full from the run's first yield. The size
         // record is then in its error file but not in its store: not whole, it is left out.
         fix.Listener.OnYield = [&fix](int64_t yield) {
           if (yield == 1) test::FillUp(fix.S, 9);
         };
         return Section("DIRECTORY MISSING ERRORS",
                        CrLfLines({" 1-        \"   /DATA/OLD/   \"    does not exist in   \"   "
                                   "/BACKUP/\"",
                                   ""})) +
                Section("FILE MISSING ERRORS", "") + Section("FILE SIZE ERRORS", "") +
                ProblemSection(store, "No space left on device") +
                NotComplete(store + ": No space left on device");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem fs;
    AddExampleTrees(fs);
    SessionFixture fix(fs);
    const std::string expected = c.setUp(fs, fix);
    StartRun(fix.S, "/Data/", "/Backup/");
    ASSERT_EQ(BuildReport(fix.S), "");
    EXPECT_EQ(ReadFile(ReportPath(fix.S)), expected);
    rmdir(ErrorFilePath(fix.S, ErrorKind::FileMissing).c_str());
  }
}

// A run made with options says which, in a last section of its own: those it was made with,
// whatever the session's options are by the time the report is built. A pattern that could
// break the line is written as the shell would quote it.
TEST_F(ReportTest, TheOptionsOfTheRunAreSaidAtTheEnd) {
  AddExampleTrees(fs);
  fs.AddFile("/Data/a.tmp", 1);
  fs.AddFile("/Backup/b.tmp", 1);
  S.Options.FollowLinks = true;
  S.Options.ExcludePatterns = ExclusionPatterns({"*.tmp", "odd\nname"});
  StartRun(S, "/Data/", "/Backup/");
  S.Options = RunOptions{};
  ASSERT_EQ(BuildReport(S), "");
  EXPECT_EQ(ReadFile(ReportPath(S)),
            kExampleReport + CrLfLines({"", "--------------------  OPTIONS IN FORCE", "", "", "",
                                        "   Symbolic links followed",
                                        "   Left out by the patterns *.tmp, $'odd\\nname': 2 "
                                        "entries",
                                        ""}));

  S.Result.Options.FollowLinks = false;
  S.Result.Options.ExcludePatterns = ExclusionPatterns({"x"});
  S.Result.ExcludedCount = 1;
  S.Result.LastRunEnd = RunEnd::Stopped;
  ASSERT_EQ(BuildReport(S), "");
  EXPECT_EQ(ReadFile(ReportPath(S)),
            kExampleReport + NotComplete("The comparison was stopped before it ended.") +
                CrLfLines({"", "--------------------  OPTIONS IN FORCE", "", "", "",
                           "   Left out by the pattern x: 1 entry", ""}));

  S.Result.Options = RunOptions{};
  S.Result.Options.CaseSensitive = true;
  S.Result.Options.UnicodeEquivalent = true;
  S.Result.LastRunEnd = RunEnd::Completed;
  ASSERT_EQ(BuildReport(S), "");
  EXPECT_EQ(ReadFile(ReportPath(S)),
            kExampleReport +
                CrLfLines({"", "--------------------  OPTIONS IN FORCE", "", "", "",
                           "   File names paired only when exactly the same",
                           "   File names paired when canonically equivalent in Unicode (NFC and "
                           "NFD)",
                           ""}));
}

// A tree that vanishes once it has been scanned is compared as the scan read it: the walk
// takes the files the scan kept and reads nothing more.
TEST_F(ReportTest, ATreeThatVanishesAfterItsScanIsComparedAsRead) {
  fs.AddFile("/R/a/x", 1);
  fs.AddFile("/R/b/y", 1);
  fs.AddFile("/S/a/x", 1);
  fs.AddFile("/S/b/y", 2);
  fix.Listener.OnYield = [&](int64_t) {
    if (fix.Listener.Events.back() != "comparing") return;
    for (const char* gone : {"/S/", "/S/a/", "/S/b/"})
      fs.FailListing(gone, ENOENT);
  };
  StartRun(S, "/R/", "/S/");

  EXPECT_EQ(fix.Outcome().End, RunEnd::Completed);
  EXPECT_TRUE(S.Result.ReadProblems.empty());
  EXPECT_EQ(S.Result.SizeErrorCount, 1);
}

// Where the walk has to list a directory (nothing of it was kept) and finds it gone, it
// looks at the root, and a root gone too ends the run.
TEST_F(ReportTest, ARootThatVanishesDuringTheWalkEndsTheRun) {
  fs.AddFile("/R/a/x", 1);
  fs.AddFile("/R/b/y", 1);
  fs.AddFile("/S/a/x", 1);
  fs.AddFile("/S/b/y", 1);
  fix.Listener.OnYield = [&](int64_t) {
    if (fix.Listener.Events.back() != "comparing") return;
    S.Tree[0].Kept.Erase();
    S.Tree[1].Kept.Erase();
    for (const char* gone : {"/S/", "/S/a/", "/S/b/"})
      fs.FailListing(gone, ENOENT);
  };
  StartRun(S, "/R/", "/S/");

  EXPECT_EQ(fix.Outcome().End, RunEnd::Failed);
  EXPECT_EQ(fix.Outcome().FailedPath, "/S/");
  ASSERT_EQ(BuildReport(S), "");
  EXPECT_EQ(ReadFile(ReportPath(S)),
            Section("DIRECTORY MISSING ERRORS", "") + Section("FILE MISSING ERRORS", "") +
                Section("FILE SIZE ERRORS", "") +
                CrLfLines({"", "--------------------  ENTRIES THAT COULD NOT BE READ", "", "", "",
                           "\"   /S/a/   \"    No such file or directory",
                           "\"   /S/   \"    No such file or directory", ""}) +
                NotComplete("/S/: No such file or directory"));
}

// A tree whose root goes while it is being scanned: the first directory found gone leads
// to the root, and the run ends there.
TEST_F(ReportTest, ARootThatVanishesDuringItsScanEndsTheRun) {
  fs.AddDir("/R/a/");
  fs.AddDir("/R/b/");
  fs.AddDir("/S/a/");
  fs.AddDir("/S/b/");
  fix.Listener.OnYield = [&](int64_t) {
    if (fs.Listed().size() != 1) return;
    for (const char* gone : {"/R/", "/R/a/", "/R/b/"})
      fs.FailListing(gone, ENOENT);
  };
  StartRun(S, "/R/", "/S/");

  EXPECT_EQ(fix.Outcome().End, RunEnd::Failed);
  EXPECT_EQ(fix.Outcome().FailedPath, "/R/");
  EXPECT_EQ(fix.Outcome().FailureReason, "No such file or directory");
  EXPECT_EQ(S.MatchedDirCount, 0);
  ASSERT_EQ(BuildReport(S), "");
  const std::string report = ReadFile(ReportPath(S));
  EXPECT_EQ(report.substr(report.size() - NotComplete("/R/: No such file or directory").size()),
            NotComplete("/R/: No such file or directory"));
}

// Many unreadable directories that are still there cost few extra listings of their root.
TEST_F(ReportTest, UnreadableDirectoriesLookAtTheirRootSeldom) {
  constexpr int kLocked = 100;
  for (int i = 0; i < kLocked; ++i) {
    const std::string name = "d" + std::to_string(i) + "/";
    fs.AddDir("/R/" + name);
    fs.AddDir("/S/" + name);
    fs.FailListing("/R/" + name, EACCES);
  }
  StartRun(S, "/R/", "/S/");

  EXPECT_EQ(fix.Outcome().End, RunEnd::Completed);
  EXPECT_EQ(S.Result.ReadProblems.size(), static_cast<size_t>(kLocked));
  const auto rootListings = std::count(fs.Listed().begin(), fs.Listed().end(), "/R/") +
                            std::count(fs.Identified().begin(), fs.Identified().end(), "/R/");
  // The scan's own listing, then a look at the 1st, 2nd, 4th ... 64th failure of the scan
  // and of the walk at most, and one at the end.
  EXPECT_LE(rootListings, 1 + 2 * 7 + 1);
  EXPECT_GE(rootListings, 2);
}

TEST(ReportAcrossFileSystems, SaveCopiesToAnotherFileSystem) {
  struct stat shm, disk;
  TempDir out;
  if (stat("/dev/shm", &shm) != 0 || stat(out.Path().c_str(), &disk) != 0 ||
      shm.st_dev == disk.st_dev) {
    GTEST_SKIP() << "no second file system beside " << out.Path();
  }
  FakeFileSystem fs;
  AddExampleTrees(fs);
  test::TestListener listener;
  Session S(listener, fs);
  ASSERT_EQ(CreateWorkDir(S, "/dev/shm"), "");
  StartRun(S, "/Data/", "/Backup/");

  const std::string dest = out / "report.txt";
  EXPECT_NE(SaveReport(S, out / "missing/report.txt").find("No such file or directory"),
            std::string::npos);
  EXPECT_EQ(ReadFile(ReportPath(S)), kExampleReport);

  WriteFile(dest, "an older report");
  EXPECT_EQ(SaveReport(S, dest), "");
  EXPECT_EQ(ReadFile(dest), kExampleReport);
  EXPECT_FALSE(Exists(ReportPath(S)));
  EXPECT_EQ(Names(out.Path()), std::vector<std::string>{"report.txt"})
      << "no temporary file is left beside the report";
  EXPECT_EQ(RemoveWorkDir(S), "");
}

}  // namespace
}  // namespace vantrel
