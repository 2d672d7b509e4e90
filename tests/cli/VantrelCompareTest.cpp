// Runs the real vantrel-compare binary on small trees made on disk.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "ToolRun.h"

namespace vantrel::test {
namespace {

// Two empty trees for runs through RunTool() directly. Unlike ToolTest it sets no TMPDIR and no
// other user, so the program runs with the environment and rights of the tests.
class VantrelCompareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDir(temp / "a");
    MakeDir(temp / "b");
  }
  TempDir temp;
};

// The whole report is compared, so a further section, a changed blank line or a line end other
// than CR LF fails the test, and -q has to leave standard error empty.
TEST_F(VantrelCompareTest, IdenticalTreesExitZeroWithTheEmptyReport) {
  for (const char* side : {"a", "b"}) {
    MakeDir(temp / side + "/sub");
    WriteFile(temp / side + "/sub/file.txt", "same");
  }
  Outcome run = RunTool({"-q", temp / "a", temp / "b"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  std::string expected = CrLfLines({"",
                                    std::string(20, '-') + "  DIRECTORY MISSING ERRORS",
                                    "",
                                    "",
                                    "",
                                    std::string(28, ' ') + "NO DIRECTORY MISSING ERRORS FOUND",
                                    "",
                                    "",
                                    std::string(20, '-') + "  FILE MISSING ERRORS",
                                    "",
                                    "",
                                    "",
                                    std::string(28, ' ') + "NO FILE MISSING ERRORS FOUND",
                                    "",
                                    "",
                                    std::string(20, '-') + "  FILE SIZE ERRORS",
                                    "",
                                    "",
                                    "",
                                    std::string(28, ' ') + "NO FILE SIZE ERRORS FOUND",
                                    ""});
  EXPECT_EQ(run.out, expected);
}

TEST_F(VantrelCompareTest, LinksAreEntriesUnlessFollowed) {
  MakeDir(temp / "a/dir");
  WriteFile(temp / "a/file", "12345");
  // The targets cover a file, a directory, a way back up (dir/up leads to the root of the tree), a
  // name that does not exist and a directory outside the tree. Unfollowed, they are compared as
  // links, so none of them is a read problem.
  for (const auto& [target, link] :
       std::vector<std::pair<std::string, std::string>>{{"file", "tofile"},
                                                        {"dir", "todir"},
                                                        {"..", "dir/up"},
                                                        {"nowhere", "dangling"},
                                                        {"/sys", "tosys"}}) {
    ASSERT_EQ(symlink(target.c_str(), (temp / "a/" + link).c_str()), 0) << link;
  }
  // The empty b has to go first: cp -a into an existing directory would make b/a instead of a copy
  // named b. With -a the links are copied as links, with their targets unchanged.
  ASSERT_EQ(
      std::system(("rmdir '" + temp / "b" + "' && cp -a '" + temp / "a" + "' '" + temp / "b" + "'")
                      .c_str()),
      0);
  Outcome plain = RunTool({"-q", temp / "a", temp / "b"});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.err, "");
  // A report without differences names no root, so comparing a with itself gives the text to
  // expect.
  EXPECT_EQ(plain.out, RunTool({"-q", temp / "a", temp / "a"}).out);

  // Followed (without the one to /sys, which would be read whole), the links back up are
  // entries that cannot be read.
  for (const char* side : {"a", "b"}) {
    ASSERT_EQ(unlink((temp / side + "/tosys").c_str()), 0);
  }
  Outcome followed = RunTool({"-q", "--follow-links", temp / "a", temp / "b"});
  EXPECT_EQ(followed.status, 2);
  EXPECT_NE(followed.err.find(temp / "a/dir/up/: Too many levels of symbolic links\n"),
            std::string::npos)
      << followed.err;
}

// a.txt beside A.txt pair by default and not by exact names; café written precomposed (NFC)
// and decomposed (NFD) pair only as canonically equivalent names. The lists show the files
// each way leaves unpaired, in tree-1 order and then tree-2 order.
TEST_F(VantrelCompareTest, NamesPairAsTheOptionsSay) {
  const std::string nfc = "caf\xC3\xA9";
  const std::string nfd = "cafe\xCC\x81";
  // The files meant to pair have equal sizes, 1 and 1 byte, 2 and 2 bytes, so a pair adds no size
  // record and an empty list means that everything paired.
  WriteFile(temp / "a/a.txt", "1");
  WriteFile(temp / "b/A.txt", "1");
  WriteFile(temp / "a" + "/" + nfc, "22");
  WriteFile(temp / "b" + "/" + nfd, "22");
  // A TSV record has ten fields and so nine tabs: two before the name and seven after it, for the
  // fields a missing file leaves empty.
  auto missing = [](int side, const std::string& name) {
    return "file-missing\t" + std::to_string(side) + "\t" + name + "\t\t\t\t\t\t\t\n";
  };
  struct Case {
    std::vector<std::string> options;
    std::string records;
  };
  // With --case-sensitive alone nothing pairs, which gives four records; adding
  // --unicode-equivalent joins the two spellings of café and leaves the two names that differ in
  // case.
  const std::vector<Case> cases = {
      {{}, missing(1, nfc) + missing(2, nfd)},
      {{"--case-sensitive"},
       missing(1, "a.txt") + missing(1, nfc) + missing(2, "A.txt") + missing(2, nfd)},
      {{"--unicode-equivalent"}, ""},
      {{"--case-sensitive", "--unicode-equivalent"}, missing(1, "a.txt") + missing(2, "A.txt")},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-q", "--format=tsv"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {temp / "a", temp / "b"});
    const Outcome run = RunTool(args);
    EXPECT_EQ(run.out,
              "kind\tside\tpath\tpath2\tsize1\tsize2\treason\toffset\ttime1\ttime2\n" + c.records)
        << testing::PrintToString(c.options);
    EXPECT_EQ(run.status, c.records.empty() ? 0 : 1) << run.err;
  }
}

// Running inside temp lets the roots be given as a and b/. The report shows them in upper case as
// A/F and B/F: no absolute path is put in front, and the slash already on b/ is not doubled.
TEST_F(VantrelCompareTest, DifferencesExitOneAndRelativeRootsAreKeptAsGiven) {
  WriteFile(temp / "a/f", "12");
  WriteFile(temp / "b/f", "123");
  Outcome run = RunTool({"a", "b/"}, temp.Path());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find(" 1-        \"   A/F   \"    has size    2  Bytes\r\n"
                         "While      \"   B/F   \"    has size    3  Bytes\r\n"),
            std::string::npos)
      << run.out;
}

TEST_F(VantrelCompareTest, OutputFileGetsTheSameBytesAsStandardOutput) {
  MakeDir(temp / "a/only");
  Outcome toStdout = RunTool({temp / "a", temp / "b"});
  // The output file exists beforehand, and the comparison below shows that nothing of the older
  // text is left. It lies beside the two trees, not in them, so it cannot become a difference
  // itself.
  WriteFile(temp / "old.txt", "an older report");
  Outcome toFile = RunTool({"-o", temp / "old.txt", temp / "a", temp / "b"});
  EXPECT_EQ(toStdout.status, 1);
  EXPECT_EQ(toFile.status, 1);
  EXPECT_EQ(toFile.out, "");
  EXPECT_EQ(ReadFile(temp / "old.txt"), toStdout.out);
}

TEST_F(VantrelCompareTest, UnwritableOutputIsTroubleAndNamesTheReason) {
  // The parent directory is missing, which makes the open fail for root as well; a file without
  // write permission would not stop root.
  Outcome run = RunTool({"-o", temp / "missing/dir/report.txt", temp / "a", temp / "b"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("No such file or directory"), std::string::npos) << run.err;
}

TEST_F(VantrelCompareTest, ReadProblemsAreTroubleReportedOnStderrAndInTheReport) {
  // A link back to its own parent, followed, cannot be descended into; root cannot dodge
  // this one.
  MakeDir(temp / "a/loop");
  MakeDir(temp / "b/loop");
  // The target is relative to the link's own directory, a/loop, so up leads to a, and following it
  // would come round to a/loop/up again.
  ASSERT_EQ(symlink("..", (temp / "a/loop/up").c_str()), 0);
  Outcome run = RunTool({"--follow-links", temp / "a", temp / "b"});
  // A directory missing from b is counted too, yet the status is 2 and not 1: a read problem
  // outweighs differences.
  EXPECT_EQ(run.status, 2);
  std::string path = temp / "a/loop/up/";
  // The problem as it is met, then the summary, which counts it.
  const std::string problem = "vantrel-compare: " + path + ": Too many levels of symbolic links\n";
  EXPECT_EQ(run.err.substr(0, problem.size()), problem);
  // A find() result of 0 means that the summary starts right after the problem line. The match
  // ends at the bracket, leaving out what the program writes inside it.
  EXPECT_EQ(run.err.substr(problem.size())
                .find("vantrel-compare: 1 directory missing, 0 files "
                      "missing, 0 sizes differ, 1 entry not read ("),
            0u)
      << run.err;
  // The path stands here in its own case, while the lines that report differences show theirs in
  // upper case.
  EXPECT_NE(run.out.find("  ENTRIES THAT COULD NOT BE READ\r\n\r\n\r\n\r\n\"   " + path +
                         "   \"    Too many levels of symbolic links\r\n\r\n"),
            std::string::npos)
      << run.out;
  // Nothing about the loop's inside is reported as a difference.
  EXPECT_EQ(run.out.find("DOES NOT EXIST"), std::string::npos);
}

// Standard error is compared as a whole, so a mistake may give one message and the hint and
// nothing else, and no part of a report may reach standard output.
TEST_F(VantrelCompareTest, ArgumentMistakesAreTroubleInOneLineAndAHint) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  std::vector<Case> cases = {
      {{}, "two directories are needed"},
      {{temp / "a"}, "two directories are needed"},
      {{temp / "a", temp / "b", temp / "a"}, "only two directories can be compared"},
      {{"--bogus", temp / "a", temp / "b"}, "unknown option '--bogus'"},
      {{temp / "a", temp / "b", "-o"}, "option '-o' needs a value"},
      {{"--output=", temp / "a", temp / "b"}, "option '--output' needs a file name"},
      {{"--jobs", "0", temp / "a", temp / "b"}, "invalid number of jobs: '0'"},
  };
  for (const auto& c : cases) {
    Outcome run = RunTool(c.args);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_EQ(run.err, "vantrel-compare: " + c.message +
                           "\nTry 'vantrel-compare --help' for more information.\n");
    EXPECT_EQ(run.out, "");
  }
  // The arguments are well formed here and the fault lies with what they name, so the message
  // comes without the hint about --help.
  Outcome missing = RunTool({temp / "a", temp / "nowhere"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "vantrel-compare: " + temp / "nowhere" + ": No such file or directory\n");
  WriteFile(temp / "plain", "");
  Outcome notDir = RunTool({temp / "a", temp / "plain"});
  EXPECT_EQ(notDir.status, 2);
  EXPECT_EQ(notDir.err, "vantrel-compare: " + temp / "plain" + ": Not a directory\n");
}

// After "--" the word -o is a directory, not the output option. Before it, -qj1 is read as -q and
// -j with the value 1.
TEST_F(VantrelCompareTest, DirectoriesThatLookLikeOptionsAndBundledOptions) {
  MakeDir(temp / "-o");
  MakeDir(temp / "-o/only");
  Outcome run = RunTool({"-qj1", "--", "-o", "b"}, temp.Path());
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("\"   -O/ONLY/   \"    does not exist in   \"   B/\""), std::string::npos)
      << run.out;
  // The rest of a bundle after -o is its value, so this is -q and -o report.txt. The relative name
  // is resolved in temp, where the program runs, and the report has to match the first run's
  // although the number of jobs differs.
  Outcome attached = RunTool({"-qoreport.txt", "--jobs=2", "--", "-o", "b"}, temp.Path());
  EXPECT_EQ(attached.status, 1) << attached.err;
  EXPECT_EQ(attached.out, "");
  EXPECT_EQ(ReadFile(temp / "report.txt"), run.out);
}

TEST_F(VantrelCompareTest, HelpAndVersion) {
  Outcome help = RunTool({"--help"});
  EXPECT_EQ(help.status, 0);
  // rfind() with position 0 can match at the very start alone, so this tests for a prefix.
  EXPECT_EQ(help.out.rfind("Usage: vantrel-compare", 0), 0u);
  Outcome version = RunTool({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("vantrel-compare ", 0), 0u);
}

TEST_F(VantrelCompareTest, TheWorkDirectoryIsGoneAfterwards) {
  TempDir tmp;
  // Start() hands the tests' own environment to the program when the Launch has no tmpdir, so
  // setting the variable here reaches it; the 1 replaces a value that is already set.
  setenv("TMPDIR", tmp.Path().c_str(), 1);
  MakeDir(temp / "a/x");
  Outcome run = RunTool({temp / "a", temp / "b"});
  unsetenv("TMPDIR");
  // The status of 1 comes from a/x, which b lacks, and shows that the comparison ran to a result
  // before the directory is looked at.
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(Exists(tmp / "vantrel1"));
}

}  // namespace
}  // namespace vantrel::test
