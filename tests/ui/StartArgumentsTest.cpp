// The folders given to the desktop program on its command line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QRegularExpression>
#include <string>
#include <utility>
#include <vector>

#include "StartArguments.h"
#include "TestSupport.h"

namespace {

// argv as the program gets it, with the program's name first.
struct Argv {
  // The name goes in before the pointer loop because an insertion can move every string; a short
  // string keeps its characters inside the object, so a pointer taken earlier could dangle.
  explicit Argv(std::vector<std::string> args) : Args(std::move(args)) {
    Args.insert(Args.begin(), "vantrel");
    for (std::string& arg : Args)
      Pointers.push_back(arg.data());
    // The list ends in a null pointer as C++ requires of argv: for {"a", "b"} it holds four
    // entries, while Count() gives 3.
    Pointers.push_back(nullptr);
  }
  int Count() const { return static_cast<int>(Args.size()); }
  std::vector<std::string> Args;
  // These point into the strings of Args, so Args must stay unchanged, and the object alive, for
  // as long as the pointers are used.
  std::vector<char*> Pointers;
};

// Parses args as a full command line. A caller that expects no option mistake can leave out
// `mistake`; the answer then goes to a local that is dropped, and only the returned value is
// checked.
StartArguments Read(std::vector<std::string> args, EarlyAnswer* mistake = nullptr) {
  Argv argv(std::move(args));
  EarlyAnswer ignored;
  return ReadCommandLine(argv.Count(), argv.Pointers.data(), mistake ? mistake : &ignored);
}

EarlyAnswer Early(std::vector<std::string> args) {
  Argv argv(std::move(args));
  return ReadEarlyOptions(argv.Count(), argv.Pointers.data());
}

TEST(StartArgumentsTest, TwoDirectoriesAreTakenAndMadeAbsolute) {
  vantrel::test::TempDir dir;
  vantrel::test::MakeDir(dir / "a");
  vantrel::test::MakeDir(dir / "b");
  // The byte 0xff occurs in no valid UTF-8 text, so this path comes through intact only if it is
  // never converted with loss on the way.
  vantrel::test::MakeDir(dir / "not utf-8 \xff");

  StartArguments given = Read({dir / "a", dir / "not utf-8 \xff"});
  EXPECT_EQ(given.Problem, "");
  EXPECT_EQ(given.Directories, (std::vector<std::string>{dir / "a", dir / "not utf-8 \xff"}));

  // With a null buffer getcwd allocates the result, hence the free below. The working directory
  // belongs to the whole process, so it is put back before the results are checked.
  char* here = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir.Path().c_str()), 0);
  given = Read({"a", "./b/"});
  ASSERT_EQ(chdir(here), 0);
  free(here);
  EXPECT_EQ(given.Problem, "");
  // A relative path is joined to the working directory as typed: "./b/" keeps its dot and its
  // trailing slash.
  EXPECT_EQ(given.Directories, (std::vector<std::string>{dir / "a", dir / "./b/"}));

  // A tree on another machine is taken as written; one whose host would be an option of ssh
  // is refused.
  given = Read({dir / "a", "nas:backup/a"});
  EXPECT_EQ(given.Problem, "");
  EXPECT_EQ(given.Directories, (std::vector<std::string>{dir / "a", "nas:backup/a"}));
  // One refused argument empties the whole list, even though the first directory is valid.
  given = Read({dir / "a", "ssh://-oProxyCommand=x/a"});
  EXPECT_EQ(given.Problem, "ssh://-oProxyCommand=x/a: a host beginning with '-' is refused");
  EXPECT_TRUE(given.Directories.empty());
}

TEST(StartArgumentsTest, NoneOrOneIsChosenAndAnythingElseIsAProblemNamingWhy) {
  vantrel::test::TempDir dir;
  vantrel::test::MakeDir(dir / "a");
  vantrel::test::WriteFile(dir / "file", "x");
  const std::string a = dir / "a";
  struct Case {
    std::vector<std::string> Args;
    std::string Problem;
    size_t Directories;
  };
  // "--" only ends the options and is not counted, and the same directory may be given twice. The
  // system's messages follow the full path, since the text after `dir /` is joined to the
  // temporary directory.
  const Case cases[] = {
      {{}, "", 0},
      {{a}, "", 1},
      {{"--", a, a}, "", 2},
      {{a, a, a}, "Give two directories to compare, one, or none.", 0},
      {{a, dir / "file"}, dir / "file: Not a directory", 0},
      {{dir / "missing", a}, dir / "missing: No such file or directory", 0},
      {{"--start", a}, "--start needs the two directories to compare.", 0},
      {{"--start"}, "--start needs the two directories to compare.", 0},
  };
  for (const Case& c : cases) {
    const StartArguments given = Read(c.Args);
    EXPECT_EQ(given.Problem, c.Problem) << c.Args.size();
    EXPECT_EQ(given.Directories.size(), c.Directories) << c.Problem;
  }
}

TEST(StartArgumentsTest, StartAsksForTheRunAndAnUnknownOptionIsAMistake) {
  vantrel::test::TempDir dir;
  vantrel::test::MakeDir(dir / "a");
  vantrel::test::MakeDir(dir / "b");
  EarlyAnswer mistake;
  // The option stands between the directories to show that its position does not matter and that
  // their order is kept.
  StartArguments given = Read({dir / "a", "--start", dir / "b"}, &mistake);
  EXPECT_FALSE(mistake.Exit);
  EXPECT_TRUE(given.Start);
  EXPECT_EQ(given.Directories, (std::vector<std::string>{dir / "a", dir / "b"}));

  given = Read({"--frobnicate", dir / "a", dir / "b"}, &mistake);
  EXPECT_TRUE(mistake.Exit);
  EXPECT_EQ(mistake.Status, 2);
  EXPECT_EQ(mistake.Error.toStdString(),
            "vantrel: Unknown option 'frobnicate'.\nTry 'vantrel --help'.\n");
  EXPECT_TRUE(given.Directories.empty());
}

TEST(StartArgumentsTest, HelpAndVersionAnswerBeforeAnyWindow) {
  for (const char* help : {"--help", "-h"}) {
    // The Qt option after the help option must not keep the help from being answered.
    const EarlyAnswer answer = Early({help, "-platform", "offscreen"});
    EXPECT_TRUE(answer.Exit) << help;
    EXPECT_EQ(answer.Status, 0);
    EXPECT_TRUE(answer.Output.startsWith("Usage: vantrel [options] [DIR1 [DIR2]]\n"))
        << answer.Output.toStdString();
    for (const char* shown : {"--start", "--version", "--help", "DIR1", "DIR2"}) {
      EXPECT_TRUE(answer.Output.contains(QString::fromLatin1(shown))) << shown;
    }
  }
  for (const char* version : {"--version", "-v"}) {
    const EarlyAnswer answer = Early({version});
    EXPECT_TRUE(answer.Exit);
    // Three numbers joined by dots and a line feed are required: "vantrel 1.2.3\n" matches,
    // "vantrel 1.2\n" does not.
    EXPECT_TRUE(
        QRegularExpression("^vantrel \\d+\\.\\d+\\.\\d+\n$").match(answer.Output).hasMatch())
        << answer.Output.toStdString();
  }
  // Qt's own options, such as -reverse or -platform, are neither help nor version, and the
  // mistakes are judged later, once Qt has taken its own.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-reverse"}, {"-platform", "xcb", "/tmp"}, {"--frobnicate"}, {}}) {
    // The unknown option passes here although Read() reports it as a mistake; the empty list still
    // gives an argv holding the program's name.
    EXPECT_FALSE(Early(args).Exit) << args.size();
  }
}

}  // namespace
