// Names equal apart from case in one directory, on a real Linux file system: a tree must
// equal itself, and a copy lacking one twin must show exactly that twin as missing, in
// either direction. Files pair by exact name first; directories by exact relative path.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ErrorRecord.h"
#include "FileSystem.h"
#include "RunSupport.h"
#include "TestSupport.h"
#include "TextCompare.h"

namespace vantrel::test {
namespace {

// x.h and X.h, inc/ and INC/ side by side, each twin with a length of its own so that a
// wrong pairing shows up as a size record.
const std::vector<std::string> kFull = {"x.h:5", "X.h:7", "inc/", "inc/f:1", "INC/", "INC/f:2"};

// Makes each "name:length" file and "name/" directory below root, in list order.
void MakeTree(const std::string& root, const std::vector<std::string>& entries) {
  MakeDir(root);
  for (const std::string& entry : entries) {
    if (entry.back() == '/') {
      MakeDir(root + entry);
    } else {
      size_t colon = entry.find(':');
      WriteFile(root + entry.substr(0, colon),
                std::string(std::stoul(entry.substr(colon + 1)), 'x'));
    }
  }
}

std::vector<std::string> Without(const std::vector<std::string>& entries,
                                 const std::string& prefix) {
  std::vector<std::string> kept;
  for (const std::string& entry : entries) {
    if (entry.rfind(prefix, 0) != 0) kept.push_back(entry);
  }
  return kept;
}

struct TwinCase {
  const char* label;
  std::vector<std::string> tree1;
  std::vector<std::string> tree2;
  int32_t dirMissing;
  int32_t fileMissing;
  // The one record expected: its two paths relative to the temporary directory.
  std::string pathA;
  std::string pathB;
  std::set<std::string> matched;
};

void PrintTo(const TwinCase& value, std::ostream* out) {
  *out << value.label;
}

class CaseTwinsOnDisk : public ::testing::TestWithParam<TwinCase> {};

TEST_P(CaseTwinsOnDisk, PairByExactNameFirst) {
  const TwinCase& c = GetParam();
  TempDir disk;
  MakeTree(disk / "R/", c.tree1);
  MakeTree(disk / "S/", c.tree2);
  std::unique_ptr<FileSystem> reader = MakeDiskFileSystem(1);
  SessionFixture run(*reader);

  StartRun(run.S, disk / "R/", disk / "S/");

  RunOutcome expected;
  expected.DirMissingCount = c.dirMissing;
  expected.FileMissingCount = c.fileMissing;
  EXPECT_EQ(run.Outcome(), expected);
  std::string records = run.ErrorFile(ErrorKind::DirectoryMissing) +
                        run.ErrorFile(ErrorKind::FileMissing) + run.ErrorFile(ErrorKind::FileSize);
  std::vector<std::string> wanted;
  if (!c.pathA.empty()) {
    wanted.push_back(UpperCase(disk / c.pathA) + " in " + UpperCase(disk / c.pathB));
  }
  EXPECT_EQ(MissingRecords(records), wanted);
  std::vector<std::string> matched = Strings(run.S.MatchedDirs);
  EXPECT_EQ(std::set<std::string>(matched.begin(), matched.end()), c.matched);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, CaseTwinsOnDisk,
    ::testing::Values(TwinCase{"AgainstItself", kFull, kFull, 0, 0, "", "", {"inc/", "INC/"}},
                      TwinCase{"SecondLacksAFileTwin",
                               kFull,
                               Without(kFull, "X.h"),
                               0,
                               1,
                               "R/X.h",
                               "S/",
                               {"inc/", "INC/"}},
                      TwinCase{"FirstLacksAFileTwin",
                               Without(kFull, "X.h"),
                               kFull,
                               0,
                               1,
                               "S/X.h",
                               "R/",
                               {"inc/", "INC/"}},
                      TwinCase{"SecondLacksADirectoryTwin",
                               kFull,
                               Without(kFull, "INC/"),
                               1,
                               0,
                               "R/INC/",
                               "S/",
                               {"inc/"}},
                      TwinCase{"FirstLacksADirectoryTwin",
                               Without(kFull, "INC/"),
                               kFull,
                               1,
                               0,
                               "S/INC/",
                               "R/",
                               {"inc/"}}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace vantrel::test
