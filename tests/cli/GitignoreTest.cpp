// --exclude-from on a real .gitignore leaves out what git itself ignores.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "ToolRun.h"

namespace vantrel::test {
namespace {

using GitignoreTest = ToolTest;

// Makes one shell word of a path, with spaces and "$" taken literally. The text must hold no
// single quote, which would end the word early.
std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

// The paths of the record lines of one kind and side, from a TSV list.
std::set<std::string> Listed(const std::string& tsv, const std::string& kind, char side) {
  std::set<std::string> paths;
  std::istringstream lines(tsv);
  for (std::string line; std::getline(lines, line);) {
    // For kind "size" and side '1', a line "size", "1", "main.c" and further fields, parted by
    // tabs, gives "main.c". The tab closing the prefix keeps a longer kind or side from matching.
    const std::string prefix = kind + "\t" + side + "\t";
    if (line.rfind(prefix, 0) == 0) {
      const std::string rest = line.substr(prefix.size());
      // Without a further tab, find gives npos and the whole rest is the path.
      paths.insert(rest.substr(0, rest.find('\t')));
    }
  }
  return paths;
}

// Asks git and vantrel-compare about each path of one tree and expects the same answer. Git
// answers for all paths in one call; the program's answer is read from its records, in one run for
// all files and one more run for each directory.
TEST_F(GitignoreTest, ExcludeFromLeavesOutWhatGitIgnores) {
  if (std::system("git --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "git is not installed";
  const std::string gitignore =
      "# what a build and an editor leave behind\n"
      "*.o\n"
      "*~\n"
      "build/\n"
      "/dist\n"
      "doc/*.html\n"
      "**/tmp/\n"
      "src/**/*.gen\n"
      "node_modules/\n"
      ".cache\n"
      "logs/**\n"
      "[Dd]ebug/\n"
      "?.swp\n"
      "\\#notes#\n";
  // Directories end in "/".
  const std::vector<std::string> tree = {"main.c",
                                         "main.o",
                                         "notes.txt~",
                                         "#notes#",
                                         "a.swp",
                                         "ab.swp",
                                         "src/",
                                         "src/a.c",
                                         "src/a.o",
                                         "src/x/",
                                         "src/x/y/",
                                         "src/x/y/b.gen",
                                         "src/x/y/b.c",
                                         "src/build/",
                                         "src/build/k.c",
                                         "src/dist/",
                                         "src/dist/app",
                                         "src/tmp",
                                         "src/.cache/",
                                         "src/.cache/c",
                                         "lib/",
                                         "lib/c.gen",
                                         "build/",
                                         "build/out.bin",
                                         "build/sub/",
                                         "build/sub/deep.c",
                                         "tools/",
                                         "tools/build",
                                         "dist/",
                                         "dist/app",
                                         "doc/",
                                         "doc/index.html",
                                         "doc/api/",
                                         "doc/api/index.html",
                                         "tmp/",
                                         "tmp/t1",
                                         "web/",
                                         "web/tmp/",
                                         "web/tmp/t2",
                                         "node_modules/",
                                         "node_modules/m/",
                                         "node_modules/m/index.js",
                                         "web/node_modules/",
                                         "web/node_modules/p.js",
                                         ".cache",
                                         "logs/",
                                         "logs/today.log",
                                         "logs/old/",
                                         "logs/old/1.log",
                                         "Debug/",
                                         "Debug/d.exe",
                                         "debug/",
                                         "debug/d.exe",
                                         "release/",
                                         "release/r.exe"};
  WriteFile(temp / "a/.gitignore", gitignore);
  // The added newline gives the two files different sizes; it is a blank line and adds no pattern.
  WriteFile(temp / "b/.gitignore", gitignore + "\n");
  // The tree names a directory before anything in it, so each file is written into a directory
  // that exists. Keep that order when adding paths.
  for (const std::string& path : tree) {
    for (const char* side : {"a/", "b/"}) {
      if (path.back() == '/') {
        MakeDir(temp / side + path);
      } else {
        // Every file differs in size, so each one compared shows as a size record.
        WriteFile(temp / side + path, side[0] == 'a' ? "1" : "22");
      }
    }
  }

  // What git says, for every path of the tree.
  std::string paths;
  // The closing slash is dropped, so git has to see from the work tree whether a path is a
  // directory, and its answers can be looked up by the plain name.
  for (const std::string& path : tree)
    paths += (path.back() == '/' ? path.substr(0, path.size() - 1) : path) + "\n";
  WriteFile(tmp / "paths", paths);
  // The repository lies outside the compared trees, so no .git directory turns up in them. Setting
  // core.excludesFile to /dev/null below keeps the user's own ignore patterns out of git's answer.
  ASSERT_EQ(std::system(("git init -q " + Quoted(tmp / "git")).c_str()), 0);
  // check-ignore ends with 1 when it ignores nothing; only a shell that cannot run fails here.
  ASSERT_NE(
      std::system(("cd " + Quoted(temp / "a") + " && git --git-dir=" + Quoted(tmp / "git/.git") +
                   " --work-tree=. -c core.excludesFile=/dev/null check-ignore --no-index "
                   "--stdin <" +
                   Quoted(tmp / "paths") + " >" + Quoted(tmp / "ignored"))
                      .c_str()),
      -1);
  std::set<std::string> gitIgnores;
  std::istringstream ignored(ReadFile(tmp / "ignored"));
  for (std::string line; std::getline(ignored, line);)
    gitIgnores.insert(line);
  // The check on the shell above lets a failing git through; an empty answer is caught here.
  ASSERT_FALSE(gitIgnores.empty()) << "git check-ignore gave nothing";

  // What vantrel-compare leaves out: a file that is compared is a size record; a directory
  // that is compared is a missing one when its counterpart is moved away.
  const std::vector<std::string> exclusions = {"-q", "--format=tsv", "--exclude-from",
                                               temp / "a/.gitignore"};
  std::vector<std::string> args = exclusions;
  args.insert(args.end(), {temp / "a", temp / "b"});
  const Outcome files = Run(args);
  // Status 1 is expected because the files that are not left out differ in size.
  ASSERT_EQ(files.status, 1) << files.err;
  const std::set<std::string> sizes = Listed(files.out, "size", '1');
  for (const std::string& path : tree) {
    const std::string plain = path.back() == '/' ? path.substr(0, path.size() - 1) : path;
    bool compared;
    if (path.back() == '/') {
      // The directory is moved to a place outside both trees. rename works only within one file
      // system, so tmp and temp must share one.
      const std::string moved = tmp / "moved";
      ASSERT_EQ(rename((temp / "b/" + plain).c_str(), moved.c_str()), 0) << path;
      const Outcome run = Run(args);
      // It is put back before the result is judged, so that the next path is tried on a complete
      // tree.
      ASSERT_EQ(rename(moved.c_str(), (temp / "b/" + plain).c_str()), 0) << path;
      // The record names the directory with its closing slash, so path is looked up and not plain.
      // With b/lib moved away, "lib/" is listed as missing and counts as compared.
      compared = Listed(run.out, "dir-missing", '1').count(path) != 0;
    } else {
      compared = sizes.count(path) != 0;
    }
    EXPECT_EQ(!compared, gitIgnores.count(plain) != 0) << path;
  }
}

}  // namespace
}  // namespace vantrel::test
