#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <cerrno>
#include <string>
#include <vector>

#include "ExclusionPatterns.h"
#include "Exclusions.h"
#include "FileSystem.h"
#include "RunSupport.h"
#include "Session.h"
#include "TestSupport.h"

namespace vantrel {
namespace {

using test::FakeFileSystem;
using test::SessionFixture;
using test::StartRun;

TEST(Exclusions, PatternsReadAsGitignoreUsersReadThem) {
  struct Case {
    const char* pattern;
    const char* relDir;
    const char* name;
    bool directory;
    bool excluded;
  };
  const Case cases[] = {
      // Without "/" but at the end: a name at any depth.
      {"*.o", "", "a.o", false, true},
      {"*.o", "deep/er/", "a.o", false, true},
      {"*.o", "", "dir.o", true, true},  // a name pattern takes directories too
      {"*.o", "", "a.O", false, false},  // letter case counts
      {"README", "", "readme", false, false},
      {"[ab]?", "x/", "ax", false, true},
      {"*", "", ".hidden", false, true},           // a leading dot is matched like any character
      {"foo**bar", "", "foo-x-bar", false, true},  // "**" within a step is "*"
      // A trailing "/": directories only, at any depth.
      {"build/", "", "build", true, true},
      {"build/", "", "build", false, false},  // a file named build is kept
      {"build/", "docs/", "build", true, true},
      {"build/", "a/b/c/", "build", true, true},
      {"build/", "build/", "x", false, false},  // the rule is about build, not what is in it
      // A leading "/", or a "/" in the middle: a path from the root.
      {"/build", "", "build", true, true},
      {"/build", "", "build", false, true},
      {"/build", "docs/", "build", true, false},
      {"/build/", "", "build", false, false},
      {"*/build/", "docs/", "build", true, true},
      {"*/build/", "a/b/", "build", true, false},  // "*" does not match "/"
      {"*/build/", "", "build", true, false},
      {"src/*.c", "src/", "main.c", false, true},
      {"src/*.c", "src/sub/", "main.c", false, false},
      {"src/*.c", "lib/src/", "main.c", false, false},
      {"src/gen", "src/", "gen", true, true},  // a file or a directory
      {"src/gen", "src/", "gen", false, true},
      {"src/gen*", "src/", "generated", true, true},
      {"src/gen*/", "src/", "gen", true, true},
      {"src/gen*/", "src/", "gen", false, false},
      {"doc//x", "doc/", "x", false, true},
      // "**" as a step: any number of directories.
      {"**/tmp/", "", "tmp", true, true},
      {"**/tmp/", "a/b/", "tmp", true, true},
      {"**/tmp/", "a/", "tmp", false, false},
      {"**/tmp", "a/b/", "tmp", false, true},
      {"src/**/*.o", "src/", "a.o", false, true},
      {"src/**/*.o", "src/x/y/", "a.o", false, true},
      {"src/**/*.o", "lib/src/", "a.o", false, false},
      {"src/**/*.o", "", "a.o", false, false},
      {"a/**/b", "a/", "b", false, true},
      {"a/**/b", "a/x/y/", "b", true, true},
      {"a/**/b", "a/x/", "c", false, false},
      {"a/**/b/**/c", "a/1/b/2/3/", "c", false, true},
      {"a/**/b/**/c", "a/1/2/3/", "c", false, false},
      {"cache/**", "cache/", "x", false, true},
      {"cache/**", "cache/x/y/", "z", true, true},
      {"cache/**", "", "cache", true, false},  // everything inside, not cache itself
      {"/**", "deep/er/", "x", false, true},
      // Sets, classes, escapes, and characters that are not one byte.
      {"[!a]*", "", "abc", false, false},
      {"[^a]*", "", "bcd", false, true},
      {"[a-c]x", "", "bx", false, true},
      {"[a-c]x", "", "dx", false, false},
      {"[]]", "", "]", false, true},
      {"[a-]", "", "-", false, true},
      {"[[:digit:]]*", "", "2024", true, true},
      {"[[:upper:]]*", "", "\xc3\x89t\xc3\xa9", false, false},  // ASCII classes only
      {"[", "", "[", false, true},                              // an unclosed "[" is itself
      {"\\*", "", "*", false, true},
      {"\\*", "", "x", false, false},
      {"\\!x", "", "!x", false, true},
      {"\\#x", "", "#x", false, true},
      {"?t?", "", "\xc3\xa9t\xc3\xa9", false, true},  // "?" is one character, not one byte
      {"[\xc3\xa0-\xc3\xbf]", "", "\xc3\xa9", false, true},
      {"?", "", "\xff", false, true},  // an invalid byte is a character of its own
      {"\xff*", "", "\xff\x61", false, true},
      // Refused or empty patterns match nothing.
      {"!x", "", "!x", false, false},
      {"!x", "", "x", false, false},
      {"/", "", "x", true, false},
      {"nothing-like-it", "", "a", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExclusionPatterns({c.pattern}).Excludes(c.relDir, c.name, c.directory), c.excluded)
        << c.pattern << " on " << c.relDir << c.name << (c.directory ? "/" : "");
  }
  EXPECT_FALSE(ExclusionPatterns().Excludes("", "a", false));
  const ExclusionPatterns several({"x", "*.tmp", "/a/", "src/**/gen/", "build/"});
  EXPECT_EQ(several.Lines(),
            (std::vector<std::string>{"x", "*.tmp", "/a/", "src/**/gen/", "build/"}));
  EXPECT_TRUE(several.Excludes("", "a", true));
  EXPECT_TRUE(several.Excludes("src/1/", "gen", true));
  EXPECT_TRUE(several.Excludes("q/", "build", true));
  EXPECT_FALSE(several.Excludes("q/", "a", true));
  EXPECT_FALSE(several.Excludes("src/1/", "gen", false));
}

TEST(Exclusions, PatternFilesSkipCommentsAndRefuseReinclusion) {
  EXPECT_EQ(ParsePatterns("# built files\n\n*.o\r\nbuild/\n  spaced \n#\nlast"),
            (std::vector<std::string>{"*.o", "build/", "  spaced ", "last"}));
  EXPECT_EQ(ParsePatterns(""), std::vector<std::string>{});
  std::vector<std::string> patterns{"kept"};
  EXPECT_EQ(ReadPatternFile("/nonexistent/patterns", patterns),
            "cannot read the patterns of /nonexistent/patterns: No such file or directory");
  EXPECT_EQ(patterns, std::vector<std::string>{"kept"});

  // A NUL byte would cut its pattern short ("su\0b" would exclude "su"): the file is refused.
  test::TempDir temp;
  const char text[] = "# ok\n*.o\nsu\0b\n";
  test::WriteFile(temp / "patterns", std::string(text, sizeof text - 1));
  EXPECT_EQ(ReadPatternFile(temp / "patterns", patterns),
            temp / "patterns" + ": line 3 holds a NUL byte");
  EXPECT_EQ(patterns, std::vector<std::string>{"kept"});

  test::WriteFile(temp / "ignore", "# comment\n\n*.o\r\n\\!literal\n!*.o\n!again\n");
  EXPECT_EQ(ReadPatternFile(temp / "ignore", patterns),
            temp / "ignore" +
                ":5: patterns beginning with '!' (re-inclusion) are not supported; write "
                "'\\!' for a name that begins with '!'");
  EXPECT_EQ(patterns, std::vector<std::string>{"kept"});
  test::WriteFile(temp / "ignore", "*.o\n\\!literal\n");
  EXPECT_EQ(ReadPatternFile(temp / "ignore", patterns), "");
  EXPECT_EQ(patterns, (std::vector<std::string>{"kept", "*.o", "\\!literal"}));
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
  fix.S.Options.ExcludePatterns = ExclusionPatterns({"*.o", "build/"});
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
  fix.S.Options.ExcludePatterns = {};
  StartRun(fix.S, "/R/", "/S/");
  EXPECT_EQ(fix.Outcome().ExcludedCount, 0);
  EXPECT_EQ(fix.S.Result.DirMissingCount, 2);
}

// The excluded entries of a directory on one side only count as well, at any depth below
// it, as do those of a directory whose counterpart could not be read: the count is of every
// entry left out of the directories read, whether or not their files are compared.
TEST(Exclusions, TheCountHoldsThoseOfDirectoriesOnOneSideOnly) {
  FakeFileSystem fs;
  fs.AddFile("/R/only/a.o", 1);
  fs.AddFile("/R/only/keep", 1);
  fs.AddFile("/R/only/deep/b.o", 1);
  fs.AddDir("/R/only/deep/c.o/");
  fs.AddFile("/R/both/d.o", 1);
  fs.AddFile("/R/locked/e.o", 1);
  fs.AddFile("/S/both/d.o", 1);
  fs.AddDir("/S/locked/");
  fs.FailListing("/S/locked/", EACCES);
  SessionFixture fix(fs);
  fix.S.Options.ExcludePatterns = ExclusionPatterns({"*.o"});
  StartRun(fix.S, "/R/", "/S/");

  EXPECT_EQ(fix.S.Result.DirMissingCount, 1);
  EXPECT_EQ(fix.S.Result.FileMissingCount, 0);
  // a.o, b.o and c.o/ in only/, d.o on both sides, e.o beside the directory not read.
  EXPECT_EQ(fix.Outcome().ExcludedCount, 6);
}

// Passes every call on to the disk without the patterns, so that the run leaves the excluded
// entries out itself, as it does with a file system that does not apply them.
class WithoutPatterns : public FileSystem {
 public:
  Listing List(const std::string& dirPath, const ListRequest& request) override {
    ListRequest plain = request;
    plain.Exclude = nullptr;
    plain.RootLength = 0;
    plain.KeepFiles = false;
    return disk_.List(dirPath, plain);
  }
  void NewRun(const std::vector<std::string>& roots) override { disk_.NewRun(roots); }
  Listing Identify(const std::string& dirPath) override { return disk_.Identify(dirPath); }

 private:
  PosixFileSystem disk_;
};

// The disk leaves the excluded entries out while it lists, before it examines them; the run
// then finds, records and counts exactly what it finds leaving them out itself: names and
// paths, directories only, links as files or followed, below a directory on one side only.
TEST(Exclusions, TheDiskLeavesOutWhatTheRunWouldHave) {
  test::TempDir temp;
  const std::string r = temp / "R/", s = temp / "S/";
  for (const char* dir : {"R", "R/build", "R/build/x", "R/sub", "R/sub/c.o", "R/sub/c.o/in",
                          "R/deep", "R/only", "R/only/n", "S", "S/build", "S/sub", "S/deep",
                          "S/.git", "S/.git/objects"}) {
    test::MakeDir(temp / dir);
  }
  for (const char* file : {"R/a.o", "R/keep", "R/top.txt", "R/deep/top.txt", "R/sub/b.o",
                           "R/sub/.hidden", "R/only/z.o", "R/only/n/w.o", "R/only/n/kept",
                           "R/build/x/f", "S/keep", "S/build/other", "S/top.txt", "S/.git/HEAD"}) {
    test::WriteFile(temp / file, file);
  }
  ASSERT_EQ(symlink("keep", (r + "link.o").c_str()), 0);
  ASSERT_EQ(symlink("sub", (r + "dirlink").c_str()), 0);
  ASSERT_EQ(symlink("sub", (s + "dirlink").c_str()), 0);
  const ExclusionPatterns patterns({"*.o", "build/", "/top.txt", "dirlink/", ".git/", "n/*"});
  for (bool follow : {false, true}) {
    SCOPED_TRACE(follow ? "links followed" : "links not followed");
    PosixFileSystem disk;
    WithoutPatterns plain;
    SessionFixture filtered(disk), unfiltered(plain);
    for (SessionFixture* fix : {&filtered, &unfiltered}) {
      fix->S.Options.ExcludePatterns = patterns;
      fix->S.Options.FollowLinks = follow;
      StartRun(fix->S, r, s);
    }
    EXPECT_EQ(filtered.Outcome(), unfiltered.Outcome());
    for (ErrorKind kind : kErrorKinds)
      EXPECT_EQ(filtered.ErrorFile(kind), unfiltered.ErrorFile(kind)) << kind;
    EXPECT_EQ(filtered.S.Result.ReadProblems, unfiltered.S.Result.ReadProblems);
    // a.o, link.o, top.txt, build/ of tree 1; build/, top.txt, .git/ of tree 2; below sub/
    // b.o and c.o/; below only/ z.o and n/'s two files; dirlink/ on both sides when followed.
    EXPECT_EQ(filtered.Outcome().ExcludedCount, follow ? 13 : 11);
  }
  Listing listing = PosixFileSystem().List(
      r + "sub/", {.Lengths = true,
                   .Exclude = std::make_shared<const ExclusionPatterns>(
                       std::vector<std::string>{".*", "*.o"}),
                   .RootLength = r.size()});
  EXPECT_TRUE(listing.Filtered);
  std::vector<std::string> names;
  for (const ListedEntry& entry : listing.Entries)
    names.push_back(entry.Name);
  std::sort(names.begin(), names.end());
  // "." and ".." are never matched.
  EXPECT_EQ(names, (std::vector<std::string>{".", ".."}));
  EXPECT_EQ(listing.ExcludedFiles, 2);
  EXPECT_EQ(listing.ExcludedDirectories, 1);
}

}  // namespace
}  // namespace vantrel
