#include "Sorting.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "Session.h"
#include "TestSupport.h"
#include "TextCompare.h"

namespace vantrel {
namespace {

using test::FakeFileSystem;
using test::TestListener;

using SortProcedure = void (*)(Session&, EntryTable&, int32_t, int32_t);

struct NamedSort {
  const char* label;
  SortProcedure sort;
};

void PrintTo(const NamedSort& value, std::ostream* out) {
  *out << value.label;
}

// Both tables' sorts must behave the same, so every case runs on both.
class SortingTest : public ::testing::TestWithParam<NamedSort> {
 protected:
  FakeFileSystem fs;
  TestListener front;
  Session S{front, fs};

  void Sort(EntryTable& table, int32_t lo, int32_t hi) { GetParam().sort(S, table, lo, hi); }
};

// Appends the names in order; Data numbers them from 1 so that moves can be followed.
EntryTable TableOf(const std::vector<std::string>& names) {
  EntryTable table;
  for (const auto& name : names) {
    EntryRec& entry = table.Append();
    entry.Name = name;
    entry.Data = table.Length();
  }
  return table;
}

std::vector<std::string> Names(const EntryTable& table) {
  std::vector<std::string> names;
  for (const auto& entry : table)
    names.push_back(entry.Name);
  return names;
}

struct TieCase {
  std::vector<std::string> appended;
  std::vector<std::string> sorted;
};

TEST_P(SortingTest, TieOrdersOfTheFirstPivotQuicksort) {
  const std::vector<TieCase> cases = {
      {{"src", "SRC"}, {"SRC", "src"}},
      {{"b", "a", "B", "c", "A"}, {"a", "A", "B", "b", "c"}},
      {{"ab", "AB", "Ab"}, {"AB", "Ab", "ab"}},
      {{"AB", "Ab", "ab"}, {"Ab", "ab", "AB"}},  // sorting the result above again
  };
  for (const auto& c : cases) {
    EntryTable table = TableOf(c.appended);
    Sort(table, 1, table.Length());
    EXPECT_EQ(Names(table), c.sorted) << testing::PrintToString(c.appended);
  }
}

TEST_P(SortingTest, ShortAndOrderedRangesAreLeftAlone) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"only"},
      {"a", "B", "c", "D", "e.txt", "E1", "\xc3\xa9", "\xff"},
  };
  for (const auto& names : cases) {
    EntryTable table = TableOf(names);
    Sort(table, 1, table.Length());
    EXPECT_EQ(Names(table), names);
    for (int32_t i = 1; i <= table.Length(); ++i)
      EXPECT_EQ(table[i].Data, i);
  }
  // Lo not below Hi does nothing, even on an unordered table.
  EntryTable table = TableOf({"c", "b", "a"});
  Sort(table, 2, 2);
  Sort(table, 3, 1);
  EXPECT_EQ(Names(table), (std::vector<std::string>{"c", "b", "a"}));
}

TEST_P(SortingTest, SortsOnlyTheGivenRange) {
  // A directory table sorts one level at a time, between level markers.
  EntryTable table = TableOf({"z", "", "d", "b", "c", "a", "", "y"});
  Sort(table, 3, 6);
  EXPECT_EQ(Names(table), (std::vector<std::string>{"z", "", "a", "b", "c", "d", "", "y"}));
}

TEST_P(SortingTest, WholeRecordsMove) {
  EntryTable table = TableOf({"d", "B", "a", "C", "e"});
  for (auto& entry : table) {
    entry.Matched = entry.Name == "B" || entry.Name == "e";
    entry.State = entry.Name == "a" ? ReadState::Unknown : ReadState::Read;
  }
  Sort(table, 1, table.Length());

  ASSERT_EQ(Names(table), (std::vector<std::string>{"a", "B", "C", "d", "e"}));
  const std::vector<int64_t> data = {3, 2, 4, 1, 5};
  const std::vector<bool> matched = {false, true, false, false, true};
  for (int32_t i = 1; i <= 5; ++i) {
    EXPECT_EQ(table[i].Data, data[i - 1]) << table[i].Name;
    EXPECT_EQ(table[i].Matched, matched[i - 1]) << table[i].Name;
    EXPECT_EQ(table[i].State, i == 1 ? ReadState::Unknown : ReadState::Read) << table[i].Name;
  }
}

TEST_P(SortingTest, MixedNamesEndInOrderWithNoneLostOrDuplicated) {
  std::vector<std::string> names;
  unsigned seed = 12345;
  const std::vector<std::string> pieces = {"a", "B", "c", "é", "É", "_", "1", "\xff", "Zz", "."};
  for (int n = 0; n < 300; ++n) {
    std::string name;
    for (int k = 0; k < 1 + n % 4; ++k) {
      seed = seed * 1103515245u + 12345u;
      name += pieces[(seed >> 16) % pieces.size()];
    }
    names.push_back(name);
  }
  EntryTable table = TableOf(names);
  Sort(table, 1, table.Length());

  for (int32_t i = 2; i <= table.Length(); ++i) {
    ASSERT_LE(TextCompare(table[i - 1].Name, table[i].Name), 0) << i;
  }
  std::vector<int64_t> ids;
  for (const auto& entry : table) {
    ASSERT_EQ(entry.Name, names[entry.Data - 1]);
    ids.push_back(entry.Data);
  }
  std::sort(ids.begin(), ids.end());
  for (int64_t i = 1; i <= static_cast<int64_t>(ids.size()); ++i)
    ASSERT_EQ(ids[i - 1], i);
}

// Names of a few letters in both cases, so that equal names are frequent.
std::vector<std::string> NamesWithTies(int count, unsigned seed) {
  const std::vector<std::string> pieces = {"a", "A", "b", "B", "c"};
  std::vector<std::string> names;
  for (int n = 0; n < count; ++n) {
    std::string name;
    for (int k = 0; k < 1 + n % 3; ++k) {
      seed = seed * 1103515245u + 12345u;
      name += pieces[(seed >> 16) % pieces.size()];
    }
    names.push_back(name);
  }
  return names;
}

std::vector<std::string> Distinct(int count) {
  std::vector<std::string> names;
  for (int n = 0; n < count; ++n)
    names.push_back((n % 2 ? "X" : "x") + std::to_string(n));
  return names;
}

TEST_P(SortingTest, StopAlreadyRequestedLeavesTheRangeAsItWas) {
  std::vector<std::string> orderedWithTies = NamesWithTies(100, 7);
  {
    EntryTable table = TableOf(orderedWithTies);
    SortFileTable(S, table, 1, table.Length());
    orderedWithTies = Names(table);
  }
  std::vector<std::string> reversed = Distinct(100);
  std::reverse(reversed.begin(), reversed.end());
  const std::vector<std::vector<std::string>> cases = {
      {"d", "c", "B", "a", "A", "e"}, {"b", "B"}, orderedWithTies, reversed};
  S.StopRequested = true;
  for (const auto& names : cases) {
    EntryTable table = TableOf(names);

    Sort(table, 1, table.Length());

    EXPECT_EQ(Names(table), names);
    for (int32_t i = 1; i <= table.Length(); ++i)
      ASSERT_EQ(table[i].Data, i);
  }
  EXPECT_EQ(front.Yields, 0);  // sorting never yields
}

// The plain recursive quicksort with the first entry as pivot, step by step: the reference
// for where equal names end.
void ReferenceSort(EntryTable& T, int32_t Lo, int32_t Hi) {
  if (Lo >= Hi) return;
  EntryRec Pivot = T[Lo];
  int32_t i = Lo;
  int32_t j = Hi;
  while (i < j) {
    while (!(TextCompare(T[i].Name, Pivot.Name) == 1 || i >= Hi))
      ++i;
    while (TextCompare(T[j].Name, Pivot.Name) == 1)
      --j;
    if (i < j) std::swap(T[i], T[j]);
  }
  T[Lo] = T[j];
  T[j] = Pivot;
  ReferenceSort(T, Lo, j - 1);
  ReferenceSort(T, j + 1, Hi);
}

std::vector<int64_t> Order(const EntryTable& table) {
  std::vector<int64_t> order;
  for (const auto& entry : table)
    order.push_back(entry.Data);
  return order;
}

// Equal names occur in every level of a directory table, and their order decides the order
// of the directory comparison's records, so any shortcut must land exactly where the
// plain quicksort does: shuffled, already sorted, sorted twice, reversed, nearly sorted.
TEST_P(SortingTest, EqualNamesEndWhereThePlainQuicksortPutsThem) {
  for (int count : {2, 3, 5, 31, 32, 33, 64, 100, 257, 600}) {
    for (unsigned seed : {1u, 2u, 3u}) {
      std::vector<std::vector<std::string>> inputs;
      inputs.push_back(NamesWithTies(count, seed));
      EntryTable once = TableOf(inputs[0]);
      ReferenceSort(once, 1, once.Length());
      inputs.push_back(Names(once));
      EntryTable twice = TableOf(Names(once));
      ReferenceSort(twice, 1, twice.Length());
      inputs.push_back(Names(twice));
      std::vector<std::string> sorted = Names(once);
      inputs.emplace_back(sorted.rbegin(), sorted.rend());
      std::vector<std::string> nearly = sorted;
      std::swap(nearly.front(), nearly.back());
      inputs.push_back(nearly);
      std::vector<std::string> distinct = Distinct(count);
      std::rotate(distinct.begin(), distinct.begin() + count / 3, distinct.end());
      inputs.push_back(distinct);

      for (size_t k = 0; k < inputs.size(); ++k) {
        EntryTable expected = TableOf(inputs[k]);
        ReferenceSort(expected, 1, expected.Length());
        EntryTable table = TableOf(inputs[k]);
        Sort(table, 1, table.Length());
        ASSERT_EQ(Order(table), Order(expected))
            << "input " << k << " of " << count << " names, seed " << seed;
      }
    }
  }
}

struct StackRun {
  SortProcedure sort;
  Session* S;
  EntryTable* table;
};

// Ascending input makes every partition leave its pivot at Lo; a sort that recursed once per
// entry would need far more stack than this thread has.
TEST_P(SortingTest, AscendingInputDoesNotExhaustTheStack) {
  constexpr int32_t kCount = 20000;
  std::vector<std::string> names;
  char name[16];
  for (int32_t i = 0; i < kCount; ++i) {
    std::snprintf(name, sizeof name, "n%06d", i);
    names.push_back(name);
  }
  EntryTable table = TableOf(names);
  StackRun run{GetParam().sort, &S, &table};

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 256 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void* argument) -> void* {
                  auto* r = static_cast<StackRun*>(argument);
                  r->sort(*r->S, *r->table, 1, r->table->Length());
                  return nullptr;
                },
                &run),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);

  EXPECT_EQ(Names(table), names);
}

INSTANTIATE_TEST_SUITE_P(Tables, SortingTest,
                         ::testing::Values(NamedSort{"FileTable", SortFileTable},
                                           NamedSort{"DirTable", SortDirTable}),
                         [](const auto& info) { return std::string(info.param.label); });

using PartitionProcedure = int32_t (*)(Session&, EntryTable&, int32_t, int32_t);

TEST(PartitionTest, PlacesThePivotOrGivesUpOnAStop) {
  for (PartitionProcedure partition : {PartitionFileTable, PartitionDirTable}) {
    FakeFileSystem fs;
    TestListener front;
    Session S(front, fs);
    EntryTable table = TableOf({"c", "e", "a", "C", "b", "d"});

    int32_t p = partition(S, table, 1, table.Length());

    ASSERT_GE(p, 1);
    EXPECT_EQ(table[p].Name, "c");
    EXPECT_EQ(table[p].Data, 1);
    for (int32_t i = 1; i < p; ++i)
      EXPECT_LE(TextCompare(table[i].Name, "c"), 0);
    for (int32_t i = p + 1; i <= table.Length(); ++i)
      EXPECT_GT(TextCompare(table[i].Name, "c"), 0);

    const std::vector<std::string> names = {"c", "e", "a", "b"};
    EntryTable untouched = TableOf(names);
    S.StopRequested = true;
    EXPECT_EQ(partition(S, untouched, 1, untouched.Length()), 0);
    EXPECT_EQ(Names(untouched), names);
  }
}

}  // namespace
}  // namespace vantrel
