// The engine's sort reaches the first-entry-pivot quicksort's result by ranks, a tree of
// ranks and a shortcut for tie-free ranges; these tests hold it against the reference
// quicksort on inputs rich in equal names.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "ReferenceModel.h"
#include "Sorting.h"
#include "TestSupport.h"

namespace vantrel::test {
namespace {

using model::Named;

std::vector<Named> RandomNames(std::mt19937& random, int count, int distinct) {
  // Few distinct stems in mixed case give many names that are equal apart from case.
  static const char* const stems[] = {"src",  "lib", "Docs", "a",    "b",  "node_modules",
                                      "Test", "ÉTÉ", "été",  "zeta", "x1", "X1"};
  std::vector<Named> names(1);
  for (int k = 0; k < count; ++k) {
    std::string name = stems[random() % std::min<size_t>(distinct, std::size(stems))];
    for (char& c : name) {
      if (random() % 2) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (distinct > 12) name += std::to_string(random() % (distinct / 4 + 1));
    names.push_back({name, k + 1});
  }
  return names;
}

std::vector<std::pair<std::string, int>> EngineOrder(const std::vector<Named>& input) {
  TempDir temp;
  FakeFileSystem fs;
  SessionFixture f(fs);
  EntryTable table;
  for (size_t k = 1; k < input.size(); ++k) {
    EntryRec& entry = table.Append();
    entry.Name = input[k].Name;
    entry.Data = input[k].Tag;
  }
  SortTable(f.S, table, 1, table.Length());
  std::vector<std::pair<std::string, int>> out;
  for (const EntryRec& entry : table)
    out.emplace_back(entry.Name, static_cast<int>(entry.Data));
  return out;
}

std::vector<std::pair<std::string, int>> ModelOrder(std::vector<Named> input) {
  model::Sort(input, 1, static_cast<int32_t>(input.size()) - 1);
  std::vector<std::pair<std::string, int>> out;
  for (size_t k = 1; k < input.size(); ++k)
    out.emplace_back(input[k].Name, input[k].Tag);
  return out;
}

enum class Shape {
  Random,
  Sorted,
  Reversed,
  SortedThenShuffledTail,
  Blocks,
  OneBelowTheRest,  // z under many parents, a under one of them
  ReversedCaseTwins,
};

void Arrange(std::vector<Named>& names, Shape shape, std::mt19937& random) {
  auto less = [](const Named& a, const Named& b) { return TextCompare(a.Name, b.Name) < 0; };
  auto body = names.begin() + 1;
  switch (shape) {
    case Shape::Random:
      break;
    case Shape::Sorted:
      std::stable_sort(body, names.end(), less);
      break;
    case Shape::Reversed:
      std::stable_sort(body, names.end(), less);
      std::reverse(body, names.end());
      break;
    case Shape::SortedThenShuffledTail:
      std::stable_sort(body, names.end(), less);
      std::shuffle(body + (names.end() - body) * 3 / 4, names.end(), random);
      break;
    case Shape::Blocks:
      // Runs of reverse-ordered names, as a level gathered from many directories is.
      for (auto start = body; start < names.end(); start += 40) {
        auto end = std::min(start + 40, names.end());
        std::stable_sort(start, end, less);
        std::reverse(start, end);
      }
      break;
    case Shape::OneBelowTheRest: {
      for (auto name = body; name < names.end(); ++name)
        name->Name = "z";
      const auto count = static_cast<size_t>(names.end() - body);
      body[static_cast<std::ptrdiff_t>(random() % count)].Name = "a";
      break;
    }
    case Shape::ReversedCaseTwins:
      // Pairs of one name in two spellings, the pairs in descending order.
      for (auto name = body; name < names.end(); ++name) {
        const auto pair = (names.end() - name + 1) / 2;
        name->Name = ((name - body) % 2 ? "N" : "n") + std::to_string(100000 + pair);
      }
      break;
  }
}

TEST(SortingDifferentialTest, AgreesWithTheReferenceQuicksortOnEveryShape) {
  std::mt19937 random(20261222);
  for (Shape shape : {Shape::Random, Shape::Sorted, Shape::Reversed, Shape::SortedThenShuffledTail,
                      Shape::Blocks, Shape::OneBelowTheRest, Shape::ReversedCaseTwins}) {
    for (int distinct : {1, 2, 5, 12, 400, 100000}) {
      // These two shapes choose their own names.
      bool ownNames = shape == Shape::OneBelowTheRest || shape == Shape::ReversedCaseTwins;
      if (ownNames && distinct != 1) continue;
      for (int count : {2, 3, 15, 16, 17, 31, 32, 33, 100, 1000, 2500}) {
        std::vector<Named> names = RandomNames(random, count, distinct);
        if (distinct == 100000) {
          // Every name different: the tie-free shortcut.
          for (size_t k = 1; k < names.size(); ++k)
            names[k].Name = "n" + std::to_string(k * 7919 % 100003);
        }
        Arrange(names, shape, random);
        ASSERT_EQ(EngineOrder(names), ModelOrder(names))
            << "shape " << static_cast<int>(shape) << ", distinct " << distinct << ", count "
            << count;
      }
    }
  }
}

TEST(SortingDifferentialTest, LongSortedAndReversedRangesStayFastAndExact) {
  // 200,000 names in order and reversed: quadratic for the plain quicksort.
  std::vector<Named> names(1);
  for (int k = 0; k < 200000; ++k) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "file%06d", k);
    names.push_back({buffer, k + 1});
  }
  auto sorted = EngineOrder(names);
  for (size_t k = 0; k < sorted.size(); ++k)
    ASSERT_EQ(sorted[k].second, static_cast<int>(k) + 1);
  std::reverse(names.begin() + 1, names.end());
  auto reversed = EngineOrder(names);
  EXPECT_EQ(reversed, sorted);
}

}  // namespace
}  // namespace vantrel::test
