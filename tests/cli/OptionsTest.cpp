/*
 * Calls ParseOptions directly on argument vectors that leave out the program name, and checks what
 * comes back. A successful parse gives a result that tests true and is read through its fields; a
 * refused one tests false and leaves its message in the error string passed in. Most tests walk a
 * table whose rows each start with a fresh error string, so no row can pass on what an earlier one
 * left behind. The tests share no state and can run in any order.
 */
#include "Options.h"

#include <gtest/gtest.h>

namespace vantrel::cli {
namespace {

TEST(OptionsTest, ReadsEveryOptionInEverySpelling) {
  struct Case {
    std::vector<std::string> args;
    std::string output;
    // 0 is expected in the rows that give no job count; it can't be mistaken for a given one,
    // since an explicit 0 is refused.
    int jobs;
    bool quiet;
    std::string dir1, dir2;
  };
  // Letters in a cluster are read until one takes a value, which then swallows the rest:
  // "-qor.txt" is -q, then -o with "r.txt". A value is taken as it stands even when it looks like
  // an option, so "-o", "-q" writes to a file named "-q" and Quiet stays false.
  const std::vector<Case> cases = {
      {{"-q", "--output=r.txt", "--jobs", "4", "x", "y"}, "r.txt", 4, true, "x", "y"},
      {{"-o", "r.txt", "-j", "1", "--", "-dir", "y"}, "r.txt", 1, false, "-dir", "y"},
      {{"-qj4", "x", "y"}, "", 4, true, "x", "y"},
      {{"-qj1", "x", "y"}, "", 1, true, "x", "y"},
      {{"-j4", "-or.txt", "x", "y"}, "r.txt", 4, false, "x", "y"},
      {{"-qor.txt", "x", "y"}, "r.txt", 0, true, "x", "y"},
      {{"--jobs=3", "--output", "r.txt", "--quiet", "x", "y"}, "r.txt", 3, true, "x", "y"},
      // Abbreviated long options, options after the operands, and "-" as a directory.
      {{"x", "--out=r.txt", "-", "--qu"}, "r.txt", 0, true, "x", "-"},
      // After "--" everything is a directory, even what looks like an option.
      {{"--", "-o", "b"}, "", 0, false, "-o", "b"},
      {{"-o", "-q", "x", "y"}, "-q", 0, false, "x", "y"},
  };
  for (const Case& c : cases) {
    std::string error;
    auto options = ParseOptions(c.args, error);
    // Several rows expect the same result and differ only in spelling, so a failure has to show
    // the whole argument list to tell which row it was.
    std::string shown;
    for (const auto& arg : c.args) {
      shown += " " + arg;
    }
    // Has to come before the checks below, which dereference the result; on failure it leaves the
    // test, so later rows are not tried.
    ASSERT_TRUE(options) << shown << ": " << error;
    EXPECT_EQ(options->Output, c.output) << shown;
    EXPECT_EQ(options->Jobs, c.jobs) << shown;
    EXPECT_EQ(options->Quiet, c.quiet) << shown;
    EXPECT_EQ(options->Dir1, c.dir1) << shown;
    EXPECT_EQ(options->Dir2, c.dir2) << shown;
  }
}

TEST(OptionsTest, LinksAreFollowedOnlyWhenAskedFor) {
  struct Case {
    std::vector<std::string> args;
    bool follow;
  };
  // In the last row "--follow-links" comes after "--", so it is the first directory and the flag
  // stays off.
  for (const Case& c :
       {Case{{"x", "y"}, false}, Case{{"--follow-links", "x", "y"}, true},
        Case{{"x", "y", "--follow"}, true}, Case{{"-q", "--", "--follow-links", "y"}, false}}) {
    std::string error;
    auto options = ParseOptions(c.args, error);
    ASSERT_TRUE(options) << c.args[0] << ": " << error;
    EXPECT_EQ(options->FollowLinks, c.follow) << c.args[0];
  }
  std::string error;
  EXPECT_FALSE(ParseOptions({"--follow-links=yes", "x", "y"}, error));
}

TEST(OptionsTest, NamesPairExactlyOrByEquivalenceOnlyWhenAskedFor) {
  struct Case {
    std::vector<std::string> args;
    bool caseSensitive;
    bool unicodeEquivalent;
  };
  // The two flags are independent: each is tried alone, then both together in shortened forms.
  for (const Case& c :
       {Case{{"x", "y"}, false, false}, Case{{"--case-sensitive", "x", "y"}, true, false},
        Case{{"x", "--unicode-equivalent", "y"}, false, true},
        Case{{"--case", "--uni", "x", "y"}, true, true}}) {
    std::string error;
    auto options = ParseOptions(c.args, error);
    ASSERT_TRUE(options) << c.args[0] << ": " << error;
    EXPECT_EQ(options->CaseSensitive, c.caseSensitive) << c.args[0];
    EXPECT_EQ(options->UnicodeEquivalent, c.unicodeEquivalent) << c.args[0];
  }
}

TEST(OptionsTest, TimesAreComparedOnlyWhenAskedForWithinTheirTolerance) {
  struct Case {
    std::vector<std::string> args;
    bool times;
    // Whole seconds; 2 applies when no tolerance is given, even if times are not compared.
    int64_t tolerance;
  };
  // The last row gives the tolerance before --times, so whether --times is present can only be
  // judged once all arguments are read.
  for (const Case& c : {Case{{"x", "y"}, false, 2}, Case{{"--times", "x", "y"}, true, 2},
                        Case{{"--times", "--time-tolerance", "0", "x", "y"}, true, 0},
                        Case{{"--time-tol=3600", "x", "y", "--times"}, true, 3600}}) {
    std::string error;
    auto options = ParseOptions(c.args, error);
    ASSERT_TRUE(options) << c.args[0] << ": " << error;
    EXPECT_EQ(options->Times, c.times) << c.args[0];
    EXPECT_EQ(options->TimeTolerance, c.tolerance) << c.args[0];
  }
}

TEST(OptionsTest, MistakesGiveOneMessage) {
  struct Case {
    std::vector<std::string> args;
    // The whole message, compared for equality; it carries no program name.
    std::string error;
  };
  const std::vector<Case> cases = {
      {{}, "two directories are needed"},
      {{"--", "-o"}, "two directories are needed"},
      {{"a", "b", "c"}, "only two directories can be compared"},
      {{"-o", "", "a", "b"}, "option '-o' needs a file name"},
      {{"--output=", "a", "b"}, "option '--output' needs a file name"},
      {{"--output", "", "a", "b"}, "option '--output' needs a file name"},
      {{"a", "b", "-o"}, "option '-o' needs a value"},
      {{"a", "b", "-qo"}, "option '-o' needs a value"},
      {{"a", "b", "--output"}, "option '--output' needs a value"},
      {{"-x", "a", "b"}, "unknown option '-x'"},
      {{"--quiet", "-xq", "a", "b"}, "unknown option '-x'"},
      {{"--bogus=1", "a", "b"}, "unknown option '--bogus'"},
      // An abbreviation of several options lists them, as GNU tools do.
      {{"--ex=x", "a", "b"},
       "option '--ex' is ambiguous; possibilities: '--exclude' '--exclude-from'"},
      {{"a", "b", "--fo"},
       "option '--fo' is ambiguous; possibilities: '--follow-links' '--format'"},
      {{"--quiet=yes", "a", "b"}, "option '--quiet' doesn't allow a value"},
      {{"--follow=1", "a", "b"}, "option '--follow-links' doesn't allow a value"},
      {{"-j", "0", "a", "b"}, "invalid number of jobs: '0'"},
      {{"-j-3", "a", "b"}, "invalid number of jobs: '-3'"},
      {{"--jobs=x", "a", "b"}, "invalid number of jobs: 'x'"},
      {{"--jobs", "4x", "a", "b"}, "invalid number of jobs: '4x'"},
      {{"--jobs=", "a", "b"}, "invalid number of jobs: ''"},
      {{"-j", "257", "a", "b"}, "invalid number of jobs: '257'"},
      {{"--times", "--time-tolerance=-1", "a", "b"},
       "invalid time tolerance: '-1' (whole seconds, 0 or more)"},
      {{"--times", "--time-tolerance", "1.5", "a", "b"},
       "invalid time tolerance: '1.5' (whole seconds, 0 or more)"},
      {{"--times", "--time-tolerance=", "a", "b"},
       "invalid time tolerance: '' (whole seconds, 0 or more)"},
      {{"--time-tolerance=5", "a", "b"}, "option '--time-tolerance' needs --times"},
      {{"--time", "a", "b"},
       "option '--time' is ambiguous; possibilities: '--times' '--time-tolerance'"},
  };
  for (const Case& c : cases) {
    std::string error;
    // Labelled by the expected message because the first row has no arguments, so c.args[0] would
    // not exist there.
    EXPECT_FALSE(ParseOptions(c.args, error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

TEST(OptionsTest, HelpAndVersionNeedNoDirectories) {
  std::string error;
  // With no directories at all, the "two directories are needed" check must give way to -h, even
  // inside a cluster.
  auto help = ParseOptions({"-qh"}, error);
  ASSERT_TRUE(help) << error;
  EXPECT_TRUE(help->Help);
  for (const char* spelling : {"--vers", "-V", "-qV"}) {
    auto version = ParseOptions({spelling}, error);
    ASSERT_TRUE(version) << spelling << ": " << error;
    EXPECT_TRUE(version->Version);
    EXPECT_FALSE(version->Help);
  }
}

TEST(OptionsTest, AWholeNameIsNeverAmbiguous) {
  std::string error;
  // "--exclude" also begins "--exclude-from", yet the exact match wins. "--exclude-f" fits only
  // the longer name, while "--ex" would fit both and be refused.
  auto options = ParseOptions({"--exclude", "*.o", "--exclude-f", "list", "a", "b"}, error);
  ASSERT_TRUE(options) << error;
  // Comparing whole lists also shows that neither option's value strayed into the other's list.
  EXPECT_EQ(options->Excludes, std::vector<std::string>{"*.o"});
  EXPECT_EQ(options->ExcludeFiles, std::vector<std::string>{"list"});
}

}  // namespace
}  // namespace vantrel::cli
