#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "Exclusions.h"
#include "RunSupport.h"
#include "Session.h"
#include "TestSupport.h"

namespace vantrel {
namespace {

using test::FakeFileSystem;
using test::SessionFixture;
using test::StartRun;

TEST(Exclusions, NamesAnywhereAndPathsFromTheRoot) {
  struct Case {
    const char* pattern;
    const char* relDir;
    const char* name;
    bool directory;
    bool excluded;
  };
  const Case cases[] = {
      {"*.o", "", "a.o", false, true},
      {"*.o", "deep/er/", "a.o", false, true},
      {"*.o", "", "dir.o", true, true},  // a name pattern takes directories too
      {"*.o", "", "a.O", false, false},  // letter case counts
      {"README", "", "readme", false, false},
      {"[ab]?", "x/", "ax", false, true},
      {"*", "", ".hidden", false, true},  // a leading dot is matched like any character
      {"build/", "", "build", true, true},
      {"build/", "", "build", false, false},      // a file is matched without the trailing "/"
      {"build/", "docs/", "build", true, false},  // a path is relative to the root
      {"*/build/", "docs/", "build", true, true},
      {"*/build/", "a/b/", "build", true, false},  // "*" does not match "/"
      {"src/*.c", "src/", "main.c", false, true},
      {"src/*.c", "src/sub/", "main.c", false, false},
      {"src/gen", "src/", "gen", true, false},  // a directory's path ends in "/"
      {"src/gen*", "src/", "gen", true, false},
      {"src/gen*/", "src/", "gen", true, true},
      {"nothing-like-it", "", "a", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Excludes({c.pattern}, c.relDir, c.name, c.directory), c.excluded)
        << c.pattern << " on " << c.relDir << c.name << (c.directory ? "/" : "");
  }
  EXPECT_FALSE(Excludes({}, "", "a", false));
  EXPECT_TRUE(Excludes({"x", "*.tmp", "a/"}, "", "a", true));
}

TEST(Exclusions, PatternFilesSkipCommentsAndEmptyLines) {
  EXPECT_EQ(ParsePatterns("# built files\n\n*.o\r\nbuild/\n  spaced \n#\nlast"),
            (std::vector<std::string>{"*.o", "build/", "  spaced ", "last"}));
  EXPECT_EQ(ParsePatterns(""), std::vector<std::string>{});
  std::vector<std::string> patterns{"kept"};
  EXPECT_EQ(ReadPatternFile("/nonexistent/patterns", patterns),
            "/nonexistent/patterns: No such file or directory");
  EXPECT_EQ(patterns, std::vector<std::string>{"kept"});

  // A NUL byte would cut its pattern short ("su\0b" would exclude "su"): the file is refused.
  test::TempDir temp;
  const char text[] = "# ok\n*.o\nsu\0b\n";
  test::WriteFile(temp / "patterns", std::string(text, sizeof text - 1));
  EXPECT_EQ(ReadPatternFile(temp / "patterns", patterns),
            temp / "patterns" + ": line 3 holds a NUL byte");
  EXPECT_EQ(patterns, std::vector<std::string>{"kept"});
}

// Excluded entries are skipped on both sides before they reach a table: an excluded
// directory is never listed, an excluded entry that cannot be read is no problem, and each
// excluded entry is counted once, however often its directory is listed.
TEST(Exclusions, AnExcludedEntryIsAsIfItDidNotExist) {
  FakeFileSystem fs;
  fs.AddFile("/R/a.o", 1);
  fs.AddFile("/R/keep", 1);
  fs.AddDir("/R/build/x/");
  fs.AddFile("/R/sub/b.o", 1);
  fs.AddFile("/R/sub/bad.o", 1);
  fs.FailQuery("/R/sub/bad.o", EIO);
  fs.AddDir("/R/sub/c.o/");
  fs.AddFile("/S/keep", 1);
  fs.AddFile("/S/build/other", 5);
  fs.AddDir("/S/sub/");
  SessionFixture fix(fs);
  fix.S.Options.ExcludePatterns = {"*.o", "build/"};
  StartRun(fix.S, "/R/", "/S/");

  for (ErrorKind kind : kErrorKinds)
    EXPECT_EQ(fix.ErrorFile(kind), "") << kind;
  EXPECT_TRUE(fix.S.Result.ReadProblems.empty());
  EXPECT_EQ(fix.Outcome().End, RunEnd::Completed);
  for (const char* dir : {"/R/build/", "/S/build/", "/R/sub/c.o/"}) {
    EXPECT_EQ(std::count(fs.Listed().begin(), fs.Listed().end(), dir), 0) << dir;
  }
  // a.o and build/ of tree 1, build/ of tree 2, and b.o, bad.o, c.o/ below sub/.
  EXPECT_EQ(fix.Outcome().ExcludedCount, 6);

  // The next run without patterns sees everything again.
  fix.S.Options.ExcludePatterns.clear();
  StartRun(fix.S, "/R/", "/S/");
  EXPECT_EQ(fix.Outcome().ExcludedCount, 0);
  EXPECT_EQ(fix.S.Result.DirMissingCount, 2);
}

}  // namespace
}  // namespace vantrel
