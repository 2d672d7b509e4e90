// vantrel-compare --save-listing, and a saved listing standing for its tree in a comparison.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "ListingFile.h"
#include "TestSupport.h"
#include "ToolRun.h"

namespace vantrel::test {
namespace {

class ListingTest : public ToolTest {
 protected:
  std::string Saved(const std::string& dir, std::vector<std::string> options = {}) {
    std::string file = temp / (dir + ".vtl");
    options.insert(options.begin(), {"--save-listing", file});
    options.push_back(temp / dir);
    const Outcome saved = Run(options);
    EXPECT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(saved.err, "");
    return file;
  }
};

// "vantrel-compare: 2 directories missing, ..., 2 excluded": the summary without its time.
std::string Summary(const std::string& err) {
  const size_t time = err.rfind(" (");
  return time == std::string::npos ? err : err.substr(0, time);
}

// The same records as comparing the trees themselves, whichever side the listing stands
// for and whatever the options, and the same count of excluded entries, those a listing's
// exclusions left out when it was made among them; the report names the listed root as an
// absolute path.
TEST_F(ListingTest, AListingComparesAsItsTreeDoes) {
  MakeChangedPair();
  const std::vector<std::vector<std::string>> optionSets = {
      {}, {"--follow-links"}, {"--exclude", "*.o"}, {"--exclude", "docs/"}};
  for (const auto& options : optionSets) {
    const std::string listing = Saved("a", options);
    for (const char* format : {"tsv", "report"}) {
      std::vector<std::string> trees = options;
      trees.insert(trees.end(), {"-q", std::string("--format=") + format, temp / "a", temp / "b"});
      const Outcome direct = Run(trees);
      trees[trees.size() - 2] = listing;
      const Outcome listed = Run(trees);
      EXPECT_EQ(listed.status, direct.status);
      EXPECT_EQ(listed.err, direct.err);
      EXPECT_EQ(listed.out, direct.out) << "options " << options.size() << " " << format;
      std::swap(trees[trees.size() - 2], trees.back());
      trees.back() = listing;
      trees[trees.size() - 2] = temp / "b";
      const Outcome swapped = Run(trees);
      EXPECT_EQ(swapped.status, 1);
      trees.back() = temp / "a";
      const Outcome swappedTrees = Run(trees);
      EXPECT_EQ(swapped.out.substr(swapped.out.find("OPTIONS IN FORCE") + 1),
                swappedTrees.out.substr(swappedTrees.out.find("OPTIONS IN FORCE") + 1));
      EXPECT_NE(
          swapped.out.find(std::string(format) == "tsv" ? "dir-missing\t1\tphotos/" : "/PHOTOS/"),
          std::string::npos);
    }
    // Against its own tree nothing differs, and the summary counts what the trees' does.
    std::vector<std::string> own = options;
    own.insert(own.end(), {temp / "a", temp / "a"});
    const Outcome trees = Run(own);
    own[own.size() - 2] = listing;
    const Outcome same = Run(own);
    EXPECT_EQ(same.status, 0) << same.out << same.err;
    EXPECT_EQ(Summary(same.err), Summary(trees.err));
    if (!options.empty() && options[0] == "--exclude") {
      EXPECT_NE(same.err.find(", 2 excluded ("), std::string::npos) << same.err;
    }
  }
}

// A listing scanned with other exclusions or another way of taking links than the comparison
// it stands in is told of on standard error, and the comparison still goes on.
TEST_F(ListingTest, OptionsTheListingWasMadeWithOtherwiseAreTold) {
  MakeChangedPair();
  const std::string plain = Saved("a");
  const std::string excluding = Saved("b", {"--exclude", "*.o"});
  struct Case {
    std::string listing;
    std::vector<std::string> options;
    std::string told;  // empty: nothing is told
  };
  const std::vector<Case> cases = {
      {plain, {}, ""},
      {excluding, {"--exclude", "*.o"}, ""},
      {excluding,
       {},
       "b.vtl was listed with the exclusions --exclude=*.o, this comparison has none"},
      {plain,
       {"--exclude", "*.o", "--exclude", "docs/"},
       "a.vtl was listed with the exclusions none, this comparison has --exclude=*.o "
       "--exclude=docs/"},
      {plain,
       {"--follow-links"},
       "a.vtl was listed without following symbolic links, this comparison follows them"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-q", c.listing, temp / "a"});
    const Outcome run = Run(args);
    SCOPED_TRACE(c.listing + " " + std::to_string(c.options.size()));
    EXPECT_NE(run.status, 2) << run.err;
    EXPECT_NE(run.out.find("DIRECTORY MISSING ERRORS"), std::string::npos);
    if (c.told.empty()) {
      EXPECT_EQ(run.err.find("was listed"), std::string::npos) << run.err;
    } else {
      EXPECT_NE(run.err.find(c.told), std::string::npos) << run.err;
    }
  }
}

TEST_F(ListingTest, ReportNamesTheListedRootAndAStreamStandsAsWell) {
  MakeChangedPair();
  // Relative roots, so that the listed root's absolute name shows.
  auto inTemp = [this](std::vector<std::string> args) {
    Launch launch = Tool(std::move(args));
    launch.cwd = temp.Path();
    return RunTool(launch);
  };
  EXPECT_EQ(inTemp({"--save-listing", "a.vtl", "a"}).status, 0);
  const Outcome listed = inTemp({"-q", "a.vtl", "b"});
  const Outcome direct = inTemp({"-q", "a", "b"});
  EXPECT_EQ(listed.status, 1);
  char* real = realpath((temp / "a").c_str(), nullptr);
  std::string upper = "\"   ";
  for (char c : std::string(real))
    upper += static_cast<char>(toupper(c));
  std::free(real);
  std::string expected = direct.out;
  for (size_t at = 0; (at = expected.find("\"   A/", at)) != std::string::npos;
       at += upper.size()) {
    expected.replace(at, 5, upper);
  }
  EXPECT_NE(expected, direct.out);
  EXPECT_EQ(listed.out, expected);

  Launch piped = Tool({"-c", std::string(VANTREL_COMPARE) + " --save-listing - a | " +
                                 VANTREL_COMPARE + " -q /dev/stdin b"});
  piped.program = "/bin/sh";
  piped.cwd = temp.Path();
  const Outcome streamed = RunTool(piped);
  EXPECT_EQ(streamed.status, 1) << streamed.err;
  EXPECT_EQ(streamed.out, listed.out);
}

// A listing made with --content stands for its tree's contents by their digests: a copy
// changed in bytes only, sizes and link lengths kept, gives the content records the trees
// give, without the byte where they differ, whichever sides are listings.
TEST_F(ListingTest, ContentsCompareByTheirDigests) {
  MakeChangedPair();
  MakeDir(temp / "c");
  ASSERT_EQ(system(("cp -a " + temp / "a/." + " " + temp / "c").c_str()), 0);
  WriteFile(temp / "c/docs/report.doc", "twelve BYTES");
  unlink((temp / "c/link").c_str());
  ASSERT_EQ(symlink("notes.txu", (temp / "c/link").c_str()), 0);
  const std::string listingA = Saved("a", {"--content"});
  const std::string listingC = Saved("c", {"--content"});

  const Outcome direct = Run({"-q", "--content", "--format=tsv", temp / "a", temp / "c"});
  EXPECT_EQ(direct.status, 1);
  std::string expected;  // the offsets left out
  for (size_t at = 0, end; (end = direct.out.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string line = direct.out.substr(at, end + 1 - at);
    if (line.starts_with("content\t")) {
      const size_t offset = line.rfind('\t', line.rfind('\t', line.rfind('\t') - 1) - 1) + 1;
      line.erase(offset, line.find('\t', offset) - offset);
    }
    expected += line;
  }
  EXPECT_NE(expected.find("content\t1\tdocs/report.doc\tdocs/report.doc\t12\t12\t\t\t"),
            std::string::npos)
      << expected;
  EXPECT_NE(expected.find("content\t1\tlink\tlink\t9\t9\t"), std::string::npos) << expected;
  for (const auto& [one, two] :
       {std::pair{listingA, temp / "c"}, {temp / "a", listingC}, {listingA, listingC}}) {
    const Outcome listed = Run({"-q", "--content", "--format=tsv", one, two});
    EXPECT_EQ(listed.status, 1) << listed.err;
    EXPECT_EQ(listed.out, expected) << one << " " << two;
  }
  const Outcome report = Run({"-q", "--content", listingA, temp / "c"});
  EXPECT_NE(report.out.find("/DOCS/REPORT.DOC   \"    differs by digest\r\nWhile      \""),
            std::string::npos)
      << report.out;

  EXPECT_EQ(Run({"-q", "--content", listingA, temp / "a"}).status, 0);
  EXPECT_EQ(Run({"-q", listingA, temp / "c"}).status, 0) << "without --content, sizes only";
  const Outcome refused = Run({"-q", "--content", Saved("b"), temp / "a"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("is a listing made without --content"), std::string::npos)
      << refused.err;
}

// --times takes a listing's recorded times: of files and links, or of what links lead to
// where the listing followed them (b's link leads nowhere, and is a file of its own).
TEST_F(ListingTest, TimesCompareByTheRecordedTimes) {
  MakeChangedPair();
  const struct timespec old[2] = {{0, UTIME_OMIT}, {1577836800, 0}};  // 2020-01-01
  ASSERT_EQ(utimensat(AT_FDCWD, (temp / "b/docs/old/x.o").c_str(), old, 0), 0);
  ASSERT_EQ(utimensat(AT_FDCWD, (temp / "b/link").c_str(), old, AT_SYMLINK_NOFOLLOW), 0);
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, std::vector<std::string>{"--follow-links"}}) {
    const std::string listing = Saved("a", options);
    std::vector<std::string> args = options;
    args.insert(args.end(), {"-q", "--times", "--format=tsv", temp / "a", temp / "b"});
    const Outcome direct = Run(args);
    EXPECT_NE(direct.out.find("time\t1\tdocs/old/x.o\tdocs/old/x.o\t"), std::string::npos)
        << direct.out;
    if (options.empty()) {
      EXPECT_NE(direct.out.find("time\t1\tlink\tlink\t"), std::string::npos) << direct.out;
    }
    args[args.size() - 2] = listing;
    const Outcome listed = Run(args);
    EXPECT_EQ(listed.status, direct.status);
    EXPECT_EQ(listed.out, direct.out) << options.size();
  }
}

// Every entry is recorded with its type and its time to the nanosecond, as the disk has them:
// a regular file, one before 1970, one past the year 2262, a link, a directory, a FIFO;
// with links followed a link keeps its type and records the time of what it leads to.
TEST_F(ListingTest, EveryEntryIsRecordedWithItsTypeAndTime) {
  const std::string root = temp / "a";
  MakeDir(root);
  MakeDir(root + "/dir");
  WriteFile(root + "/plain", "p");
  WriteFile(root + "/old", "o");
  WriteFile(root + "/far", "f");
  ASSERT_EQ(symlink("plain", (root + "/link").c_str()), 0);
  ASSERT_EQ(mkfifo((root + "/fifo").c_str(), 0644), 0);
  const struct {
    const char* name;
    timespec time;
  } stamps[] = {{"plain", {1700000000, 123456789}}, {"old", {-2, 500000000}},
                {"far", {13569465600, 7}},          {"link", {1600000000, 999999999}},
                {"dir", {1500000000, 1}},           {"fifo", {1400000000, 42}}};
  for (const auto& stamp : stamps) {
    const timespec times[2] = {stamp.time, stamp.time};
    ASSERT_EQ(utimensat(AT_FDCWD, (root + "/" + stamp.name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0)
        << stamp.name;
  }
  for (const bool follow : {false, true}) {
    const std::string file = follow ? Saved("a", {"--follow-links"}) : Saved("a");
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ListingReader reader(fd, file);
    ASSERT_TRUE(reader.ReadHeader()) << reader.Failure();
    ListingDirectory dir;
    size_t entries = 0;
    while (reader.Next(dir)) {
      for (const ListingEntry& entry : dir.Entries) {
        const std::string path = root + "/" + dir.Path + entry.Name;
        struct stat st;
        ASSERT_EQ(lstat(path.c_str(), &st), 0) << path;
        const EntryType type = S_ISDIR(st.st_mode)   ? EntryType::Directory
                               : S_ISLNK(st.st_mode) ? EntryType::Link
                               : S_ISREG(st.st_mode) ? EntryType::File
                                                     : EntryType::Other;
        EXPECT_EQ(entry.Type, type) << path;
        if (follow && type == EntryType::Link) ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_TRUE(entry.HasTime) << path;
        EXPECT_EQ(entry.Seconds, st.st_mtim.tv_sec) << path << " follow " << follow;
        EXPECT_EQ(entry.Nanoseconds, st.st_mtim.tv_nsec) << path << " follow " << follow;
        ++entries;
      }
    }
    close(fd);
    EXPECT_TRUE(reader.AtEnd()) << reader.Failure();
    EXPECT_EQ(entries, std::size(stamps));
  }
}

// Below paths longer than PATH_MAX too, a link is recorded with its type, its target and its
// own time, so that the listing compared with its tree, times and all, finds nothing.
TEST_F(ListingTest, EntriesBelowPathsLongerThanPathMaxAreRecordedWhole) {
  const std::string root = temp / "a";
  MakeDir(root);
  int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int level = 0; level < 1500 && fd >= 0; ++level) {
    ASSERT_EQ(mkdirat(fd, "dir", 0755), 0);
    const int next = openat(fd, "dir", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = next;
  }
  ASSERT_GE(fd, 0);
  ASSERT_EQ(symlinkat("elsewhere", fd, "link"), 0);
  const struct timespec old[2] = {{1577836800, 0}, {1577836800, 0}};  // 2020-01-01
  ASSERT_EQ(utimensat(fd, "link", old, AT_SYMLINK_NOFOLLOW), 0);
  close(fd);
  const std::string file = Saved("a");
  const Outcome same = Run({"-q", "--times", "--format=tsv", file, root});
  EXPECT_EQ(same.status, 0) << same.out.substr(same.out.size() -
                                               std::min<size_t>(200, same.out.size()));

  const int listingFd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ListingReader reader(listingFd, file);
  ASSERT_TRUE(reader.ReadHeader()) << reader.Failure();
  ListingDirectory dir;
  bool found = false;
  while (reader.Next(dir)) {
    for (const ListingEntry& entry : dir.Entries) {
      if (entry.Name != "link") continue;
      found = true;
      EXPECT_EQ(entry.Type, EntryType::Link);
      EXPECT_EQ(entry.Target, "elsewhere");
      EXPECT_TRUE(entry.HasTime);
      EXPECT_EQ(entry.Seconds, 1577836800);
    }
  }
  close(listingFd);
  EXPECT_TRUE(reader.AtEnd()) << reader.Failure();
  EXPECT_TRUE(found);
}

TEST_F(ListingTest, EntriesNotReadWhenListedAreNotReadWhenCompared) {
  if (!CanRunUnprivileged()) GTEST_SKIP() << "needs a user without access";
  MakeDir(temp / "a/private");
  WriteFile(temp / "a/private/secret", "s");
  chmod((temp / "a/private").c_str(), 0);
  MakeDir(temp / "b/private");
  const std::string file = temp / "a.vtl";
  Outcome saved = Run({"--save-listing", "-", temp / "a"}, true);
  WriteFile(file, saved.out);
  chmod((temp / "a/private").c_str(), 0755);
  EXPECT_EQ(saved.status, 0);
  EXPECT_NE(saved.err.find("private/: Permission denied"), std::string::npos) << saved.err;
  // With the host and the time it was met at.
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  const std::string reason = std::string("Permission denied (listed on ") + host + " at 20";
  const Outcome listed = Run({"-q", "--format=tsv", file, temp / "b"});
  EXPECT_EQ(listed.status, 2);
  EXPECT_NE(listed.out.find("unreadable\t1\tprivate/\t\t\t\t" + reason), std::string::npos)
      << listed.out;
  EXPECT_NE(listed.err.find("private/: " + reason), std::string::npos) << listed.err;
}

// A listing of the tree at root written with these directories, whole.
std::string WrittenListing(const std::string& root, const std::vector<ListingDirectory>& dirs,
                           bool contents = false) {
  char* real = realpath(root.c_str(), nullptr);
  const std::string absolute = real ? real : root;
  std::free(real);
  const int fd = memfd_create("listing", MFD_CLOEXEC);
  {
    ListingWriter writer(fd);
    writer.WriteHeader(
        {.Root = root, .AbsoluteRoot = absolute, .Host = "h", .Time = "t", .Contents = contents});
    for (const ListingDirectory& dir : dirs)
      writer.WriteDirectory(dir);
    writer.Finish();
  }
  std::string bytes;
  char buffer[4096];
  lseek(fd, 0, SEEK_SET);
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<size_t>(got));
  close(fd);
  return bytes;
}

ListingEntry Entry(std::string name, bool directory = false) {
  ListingEntry entry;
  entry.Name = std::move(name);
  if (directory) {
    entry.Type = EntryType::Directory;
    entry.ComparedAs = EntryKind::Directory;
  }
  return entry;
}

// Each fault, in the header, in the root or in a directory below it, at the end: the file and
// the place named, status 2, and never a complete comparison.
TEST_F(ListingTest, ADamagedListingIsTroubleAndNeverAComparison) {
  MakeChangedPair();
  const std::string listing = Saved("a");
  const std::string good = ReadFile(listing);
  std::string deep;
  for (int k = 0; k < 1000000; ++k)
    deep += "x/";
  const std::vector<ListingDirectory> root = {{"", 1, 0, {Entry("docs", true), Entry("x", true)}}};
  auto below = [&](ListingDirectory dir) {
    std::vector<ListingDirectory> dirs = root;
    dirs.push_back(std::move(dir));
    return WrittenListing(temp / "a", dirs);
  };
  const struct {
    std::string bytes;
    std::string says;
  } cases[] = {
      // Cut short, or of a version this program does not read.
      {good.substr(0, good.size() - 5), "cut short"},
      {good.substr(0, 30), "cut short"},
      {std::string("VANTREL-LISTING 9\n") + good.substr(18), "format version 9 is newer"},
      {below({"docs/", 2, 0, {Entry("b"), Entry("a")}}),
       "(in directory \"docs/\"): the names \"b\" and \"a\" are not in order"},
      {below({"docs/", 2, 0, {Entry("a"), Entry("a")}}), "are not in order, or the same"},
      {below({"docs/", 2, 0, {Entry("old/x.o")}}), "holds / or NUL"},
      {below({"docs/", 2, 0, {Entry("..", true)}}), "is empty, \".\", \"..\""},
      {below({"../", 2, 0, {}}), "not a relative path of names"},
      {below({deep, 2, 0, {}}), "or is too deep"},
      {below({"docs/", 9, 0, {}}), "identity is out of range"},
  };
  for (const auto& c : cases) {
    WriteFile(temp / "bad.vtl", c.bytes);
    const Outcome run = Run({"-q", temp / "bad.vtl", temp / "a"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("vantrel-compare: " + temp / "bad.vtl" + ": at byte "),
              std::string::npos)
        << run.err.substr(0, 2000);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err.substr(0, 2000);
    EXPECT_LT(run.err.size(), 2000u) << "one line to read, whatever the listing holds";
    if (&c - cases < 3) {
      EXPECT_EQ(run.out.find("NO FILE SIZE ERRORS FOUND\r\n\r\n"), std::string::npos)
          << "a damaged listing is never a complete comparison";
      continue;
    }
    // A fault met while the tree is read is why the comparison is not complete, in the
    // report too, and the directories it cut off were not entries the listing recorded as
    // unreadable.
    const size_t incomplete = run.out.find("COMPARISON NOT COMPLETE");
    ASSERT_NE(incomplete, std::string::npos) << run.out;
    EXPECT_NE(run.out.find(c.says, incomplete), std::string::npos) << run.out.substr(incomplete);
    EXPECT_EQ(run.out.find("(listed on h at t)"), std::string::npos) << run.out;
  }
}

// Sizes no disk holds, the largest a listing can give, are compared as any other: nothing that
// adds them up overflows, with contents compared by digests where both sides are listings.
TEST_F(ListingTest, TheLargestSizesAreComparedAsAnyOther) {
  MakeDir(temp / "a");
  WriteFile(temp / "a/one", "1");
  WriteFile(temp / "a/two", "2");
  std::vector<ListingEntry> huge;
  for (const char* name : {"one", "two"}) {
    ListingEntry& entry = huge.emplace_back(Entry(name));
    entry.Length = INT64_MAX;
    entry.Hashed = true;
    entry.Digest = {1, 2};
  }
  WriteFile(temp / "huge.vtl", WrittenListing(temp / "a", {{"", 1, 0, huge}}, true));
  const Outcome tree = Run({"-q", "--content", "--format=tsv", temp / "huge.vtl", temp / "a"});
  EXPECT_EQ(tree.status, 1) << tree.err;
  EXPECT_NE(tree.out.find("size\t1\ttwo\ttwo\t9223372036854775807\t1\t"), std::string::npos)
      << tree.out << tree.err;
  const Outcome listings =
      Run({"-q", "--content", "--format=tsv", temp / "huge.vtl", temp / "huge.vtl"});
  EXPECT_EQ(listings.status, 0) << listings.out << listings.err;
}

TEST_F(ListingTest, SavingToAPlaceThatCannotBeWrittenIsTrouble) {
  const Outcome run = Run({"--save-listing", temp / "no/such/dir/a.vtl", temp / "a"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("No such file or directory"), std::string::npos) << run.err;
  EXPECT_EQ(Run({"--save-listing", temp / "x.vtl", temp / "a", temp / "b"}).status, 2);
}

}  // namespace
}  // namespace vantrel::test
