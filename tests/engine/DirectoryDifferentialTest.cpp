// Random tree pairs rich in equal names, run through the engine and through the reference
// model's scan and directory comparison: records and matched directories must agree.

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "ComparisonRun.h"
#include "ErrorRecord.h"
#include "ReferenceModel.h"
#include "RunSupport.h"
#include "TestSupport.h"
#include "TextCompare.h"

namespace vantrel::test {
namespace {

using Tree = model::Tree;

struct TreeMaker {
  std::mt19937& random;

  std::string Name() {
    static const char* const names[] = {"src", "lib", "docs", "test", "a", "node_modules"};
    std::string name = names[random() % std::size(names)];
    if (random() % 3 == 0) name[0] = static_cast<char>(std::toupper(name[0]));
    if (random() % 4 == 0) name += std::to_string(random() % 3);
    return name;
  }

  // Adds the subdirectories of path, depth levels deep, to tree.
  void Grow(Tree& tree, const std::string& path, int depth) {
    std::vector<std::string> names;
    if (depth > 0) {
      const int count = static_cast<int>(random() % 10 == 0 ? 30 + random() % 20 : random() % 5);
      for (int k = 0; k < count; ++k) {
        std::string name = Name();
        if (count > 20) name = "pkg" + std::to_string(k);  // many parents of one name below
        bool taken = false;
        for (const auto& other : names)
          taken = taken || other == name;
        if (!taken) names.push_back(name);
      }
    }
    tree.emplace_back(path, names);
    for (const auto& name : names)
      Grow(tree, path + name + "/", depth - 1);
  }
};

// A copy of tree with its root renamed and some subtrees dropped, renamed in case or added.
Tree Mutate(const Tree& tree, const std::string& from, const std::string& to, std::mt19937& random,
            TreeMaker& maker) {
  Tree copy;
  std::vector<std::string> dropped;
  for (const auto& [path, names] : tree) {
    bool gone = false;
    for (const auto& prefix : dropped)
      gone = gone || path.rfind(prefix, 0) == 0;
    if (gone) continue;
    std::string newPath = to + path.substr(from.size());
    std::vector<std::string> kept;
    for (const auto& name : names) {
      const int dice = static_cast<int>(random() % 40);
      if (dice == 0) {
        dropped.push_back(path + name + "/");
      } else if (dice == 1) {
        std::string upper = UpperCase(name);
        dropped.push_back(path + name + "/");
        if (upper != name) kept.push_back(upper);
      } else {
        kept.push_back(name);
      }
    }
    if (random() % 15 == 0) kept.push_back(maker.Name() + "x");
    copy.emplace_back(newPath, kept);
  }
  // Directories that got a new name in case, or are new, exist without children.
  Tree complete = copy;
  std::set<std::string> listed;
  for (const auto& entry : copy)
    listed.insert(entry.first);
  for (const auto& [path, names] : copy) {
    for (const auto& name : names) {
      if (!listed.count(path + name + "/"))
        complete.emplace_back(path + name + "/", std::vector<std::string>{});
    }
  }
  return complete;
}

void Load(FakeFileSystem& fs, const Tree& tree) {
  for (const auto& [path, names] : tree) {
    fs.AddDir(path);
    for (const auto& name : names)
      fs.AddDir(path + name + "/");
  }
}

std::string ModelRecords(const model::DirComparison& model) {
  std::string text;
  int32_t number = 0;
  for (const auto& [a, b] : model.Missing) {
    text += test::CrLfLines({test::MissingRecordLine(++number, UpperCase(a), UpperCase(b)), ""});
  }
  return text;
}

// Runs the engine on the two trees and checks its records and matches against the model's.
void ExpectTheReferenceOutcome(const Tree& tree1, const Tree& tree2, const std::string& label) {
  FakeFileSystem fs;
  Load(fs, tree1);
  Load(fs, tree2);
  SessionFixture f(fs);
  f.S.Tree[0].RootPath = "/R/";
  f.S.Tree[1].RootPath = "/S/";
  RunComparison(f.S);
  FinishComparison(f.S);

  int32_t first1 = 0;
  int32_t first2 = 0;
  auto t1 = model::BuildDirTable(tree1, "/R/", first1);
  auto t2 = model::BuildDirTable(tree2, "/S/", first2);
  auto expected = model::CompareDirTables(t1, t2, first2, "/R/", "/S/");

  ASSERT_EQ(f.ErrorFile(ErrorKind::DirectoryMissing), ModelRecords(expected)) << label;
  std::vector<std::string> matched = test::Strings(f.S.MatchedDirs);
  ASSERT_EQ(matched, expected.MatchedDirs) << label;
  ASSERT_EQ(f.S.Result.DirMissingCount, static_cast<int32_t>(expected.Missing.size())) << label;
}

TEST(DirectoryDifferentialTest, RandomTreePairsGiveTheReferenceRecordsAndMatches) {
  std::mt19937 random(4242);
  TreeMaker maker{random};
  for (int round = 0; round < 60; ++round) {
    Tree tree1;
    maker.Grow(tree1, "/R/", 2 + static_cast<int>(random() % 3));
    Tree tree2 = Mutate(tree1, "/R/", "/S/", random, maker);
    ExpectTheReferenceOutcome(tree1, tree2, "round " + std::to_string(round));
  }
}

TEST(DirectoryDifferentialTest, ManyDirectoriesOfOneNameUnderDifferentParents) {
  // Every package has a "src": one level of thousands of equal names on both sides.
  Tree tree1{{"/R/", {}}};
  Tree tree2{{"/S/", {}}};
  for (int k = 0; k < 3000; ++k) {
    std::string pkg = "pkg" + std::to_string(k);
    tree1[0].second.push_back(pkg);
    tree2[0].second.push_back(pkg);
    tree1.emplace_back("/R/" + pkg + "/", std::vector<std::string>{k % 7 ? "src" : "Src"});
    tree2.emplace_back("/S/" + pkg + "/", std::vector<std::string>{k % 11 ? "src" : "SRC"});
  }
  ExpectTheReferenceOutcome(tree1, tree2, "one name under many parents");
}

TEST(DirectoryDifferentialTest, ManyParentsHoldingZAndOneAlsoA) {
  // Every partition of that level peels off a single entry; tree 2 lacks the a and one z.
  Tree tree1{{"/R/", {}}};
  Tree tree2{{"/S/", {}}};
  for (int k = 0; k < 3000; ++k) {
    std::string pkg = "p" + std::to_string(10000 + k);
    tree1[0].second.push_back(pkg);
    tree2[0].second.push_back(pkg);
    std::vector<std::string> below{"z"};
    if (k == 1234) below.push_back("a");
    tree1.emplace_back("/R/" + pkg + "/", below);
    if (k == 1234 || k == 2000) below = {};
    tree2.emplace_back("/S/" + pkg + "/", below);
  }
  ExpectTheReferenceOutcome(tree1, tree2, "z under every parent, a under one");
}

}  // namespace
}  // namespace vantrel::test
