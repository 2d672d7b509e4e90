// The folders given to the desktop program on its command line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "StartArguments.h"
#include "TestSupport.h"

namespace {

StartArguments Read(std::vector<std::string> args) {
  args.insert(args.begin(), "vantrel");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return ReadStartArguments(static_cast<int>(args.size()), argv.data());
}

TEST(StartArgumentsTest, TwoDirectoriesAreTakenAndMadeAbsolute) {
  vantrel::test::TempDir dir;
  vantrel::test::MakeDir(dir / "a");
  vantrel::test::MakeDir(dir / "b");
  vantrel::test::MakeDir(dir / "not utf-8 \xff");

  StartArguments given = Read({dir / "a", dir / "not utf-8 \xff"});
  EXPECT_EQ(given.Problem, "");
  EXPECT_EQ(given.Directories, (std::vector<std::string>{dir / "a", dir / "not utf-8 \xff"}));

  char* here = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir.Path().c_str()), 0);
  given = Read({"a", "./b/"});
  ASSERT_EQ(chdir(here), 0);
  free(here);
  EXPECT_EQ(given.Problem, "");
  EXPECT_EQ(given.Directories, (std::vector<std::string>{dir / "a", dir / "./b/"}));
}

TEST(StartArgumentsTest, NoneIsNothingToChooseAndAnythingElseIsAProblemNamingWhy) {
  vantrel::test::TempDir dir;
  vantrel::test::MakeDir(dir / "a");
  vantrel::test::WriteFile(dir / "file", "x");
  const std::string a = dir / "a";
  struct Case {
    std::vector<std::string> Args;
    std::string Problem;
  };
  const Case cases[] = {
      {{}, ""},
      {{a}, "Give two directories to compare, or none."},
      {{a, a, a}, "Give two directories to compare, or none."},
      {{a, dir / "file"}, dir / "file: Not a directory"},
      {{dir / "missing", a}, dir / "missing: No such file or directory"},
  };
  for (const Case& c : cases) {
    const StartArguments given = Read(c.Args);
    EXPECT_EQ(given.Problem, c.Problem) << c.Args.size();
    EXPECT_TRUE(given.Directories.empty()) << c.Problem;
  }
}

}  // namespace
