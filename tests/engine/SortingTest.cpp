#include "Sorting.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "ComparisonRun.h"
#include "ReferenceModel.h"
#include "Session.h"
#include "SortShapes.h"
#include "TestSupport.h"
#include "TextCompare.h"

namespace vantrel {
namespace {

using test::FakeFileSystem;
using test::SessionFixture;
using test::TestListener;

class SortingTest : public ::testing::Test {
 protected:
  FakeFileSystem fs;
  TestListener listener;
  Session S{listener, fs};

  void Sort(EntryTable& table, int32_t lo, int32_t hi) { SortTable(S, table, lo, hi); }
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

TEST_F(SortingTest, TieOrdersOfTheFirstPivotQuicksort) {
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

TEST_F(SortingTest, ShortAndOrderedRangesAreLeftAlone) {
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

TEST_F(SortingTest, SortsOnlyTheGivenRange) {
  // A directory table sorts one level at a time, between level markers.
  EntryTable table = TableOf({"z", "", "d", "b", "c", "a", "", "y"});
  Sort(table, 3, 6);
  EXPECT_EQ(Names(table), (std::vector<std::string>{"z", "", "a", "b", "c", "d", "", "y"}));
}

TEST_F(SortingTest, WholeRecordsMove) {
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

// A file's details are kept beside the table, each kind from the first file that has one,
// and stay the file's wherever the sort moves it; an emptied table has none left.
TEST_F(SortingTest, FileDetailsMoveWithTheirFiles) {
  struct File {
    std::string name;
    FileDetails details;
  };
  const std::vector<File> files = {
      {"d", {}},
      {"B", {.Time = -5}},
      {"a", {.Time = 0, .ContentError = EACCES}},
      {"C", {.Time = 7, .Digest = {1, 2}}},
      {"e", {}},
  };
  EntryTable table;
  for (const File& file : files)
    table.AppendFile(file.details).Name = file.name;
  Sort(table, 1, table.Length());

  ASSERT_EQ(Names(table), (std::vector<std::string>{"a", "B", "C", "d", "e"}));
  for (const EntryRec& entry : table) {
    const auto file = std::find_if(files.begin(), files.end(),
                                   [&](const File& f) { return f.name == entry.Name; });
    const FileDetails details = table.Details(entry);
    EXPECT_EQ(details.Time, file->details.Time) << entry.Name;
    EXPECT_EQ(table.Time(entry), file->details.Time) << entry.Name;
    EXPECT_EQ(details.ContentError, file->details.ContentError) << entry.Name;
    EXPECT_EQ(details.Digest, file->details.Digest) << entry.Name;
  }

  table.Erase();
  table.AppendFile({}).Name = "new";
  EXPECT_EQ(table.Time(table[1]), 0);
  EXPECT_EQ(table.Details(table[1]).Digest, ContentDigest{});
  EXPECT_EQ(table.Details(table[1]).ContentError, 0);
}

TEST_F(SortingTest, MixedNamesEndInOrderWithNoneLostOrDuplicated) {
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

TEST_F(SortingTest, StopAlreadyRequestedLeavesTheRangeAsItWas) {
  std::vector<std::string> orderedWithTies = NamesWithTies(100, 7);
  {
    EntryTable table = TableOf(orderedWithTies);
    Sort(table, 1, table.Length());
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
  EXPECT_EQ(listener.Yields, 0);  // nor yields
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
TEST_F(SortingTest, EqualNamesEndWhereThePlainQuicksortPutsThem) {
  for (int count : {2, 3, 5, 31, 32, 33, 64, 100, 257, 600}) {
    for (unsigned seed : {1u, 2u, 3u}) {
      std::vector<std::vector<std::string>> inputs;
      inputs.push_back(NamesWithTies(count, seed));
      EntryTable once = TableOf(inputs[0]);
      model::Sort(once, 1, once.Length());
      inputs.push_back(Names(once));
      EntryTable twice = TableOf(Names(once));
      model::Sort(twice, 1, twice.Length());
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
        model::Sort(expected, 1, expected.Length());
        EntryTable table = TableOf(inputs[k]);
        Sort(table, 1, table.Length());
        ASSERT_EQ(Order(table), Order(expected))
            << "input " << k << " of " << count << " names, seed " << seed;
      }
    }
  }
}

struct StackRun {
  Session* S;
  EntryTable* table;
};

// Ascending input makes every partition leave its pivot at Lo; a sort that recursed once per
// entry would need far more stack than this thread has.
TEST_F(SortingTest, AscendingInputDoesNotExhaustTheStack) {
  // Each name twice, in both cases: in ascending order every pair is swapped, as two equal
  // names alone are.
  constexpr int32_t kPairs = 20000;
  std::vector<std::string> names;
  std::vector<std::string> expected;
  char name[16];
  for (int32_t i = 0; i < kPairs; ++i) {
    std::snprintf(name, sizeof name, "n%06d", i);
    std::string lower = name;
    name[0] = 'N';
    names.insert(names.end(), {lower, name});
    expected.insert(expected.end(), {name, lower});
  }
  EntryTable table = TableOf(names);
  StackRun run{&S, &table};

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, size_t{256} * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void* argument) -> void* {
                  auto* r = static_cast<StackRun*>(argument);
                  SortTable(*r->S, *r->table, 1, r->table->Length());
                  return nullptr;
                },
                &run),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);

  EXPECT_EQ(Names(table), expected);
}

// True when the table holds each entry of TableOf(names) exactly once.
bool NoneLostOrDuplicated(const EntryTable& table, const std::vector<std::string>& names) {
  std::vector<bool> seen(names.size() + 1);
  for (const auto& entry : table) {
    if (entry.Data < 1 || entry.Data > static_cast<int64_t>(names.size())) return false;
    if (seen[entry.Data] || entry.Name != names[entry.Data - 1]) return false;
    seen[entry.Data] = true;
  }
  return table.Length() == static_cast<int32_t>(names.size());
}

// A long sort yields every so often, so that Stop, Pause and the signals reach it; a stop
// seen at one of those yields ends the sort there, with nothing lost.
TEST_F(SortingTest, StopSeenAtAYieldInsideALongSortEndsIt) {
  const std::vector<std::vector<std::string>> shapes = {bench::OneBelowEquals(60000),
                                                        bench::ReversedTwins(100000)};
  for (const auto& names : shapes) {
    EntryTable whole = TableOf(names);
    S.StopRequested = false;
    listener.Yields = 0;
    listener.StopAtYield(0);
    Sort(whole, 1, whole.Length());
    const int64_t yieldsOfAWholeSort = listener.Yields;
    ASSERT_GT(yieldsOfAWholeSort, 100) << names.front();

    for (int64_t stopAt : {int64_t{1}, int64_t{2}, yieldsOfAWholeSort / 2}) {
      EntryTable table = TableOf(names);
      S.StopRequested = false;
      listener.Yields = 0;
      listener.StopAtYield(stopAt);

      Sort(table, 1, table.Length());

      EXPECT_EQ(listener.Yields, stopAt) << "went on after the stop, " << names.front();
      EXPECT_TRUE(NoneLostOrDuplicated(table, names)) << stopAt;
      EXPECT_NE(Order(table), Order(whole)) << "finished although stopped at " << stopAt;
    }
  }
}

// The command line's signal handler and the desktop program's handlers reach the run only
// through the yield hook; a request raised from another thread is seen at the next yield.
TEST_F(SortingTest, StopFromAnotherThreadIsSeenAtTheNextYield) {
  std::atomic<bool> sorting{false};
  std::atomic<bool> stop{false};
  int64_t yieldWhenSeen = 0;
  listener.OnYield = [&](int64_t count) {
    if (count == 1) {
      // The sort is under way: let the other thread raise the request, as a signal would.
      sorting = true;
      while (!stop)
        std::this_thread::yield();
    } else if (stop && !S.StopRequested) {
      S.StopRequested = true;
      yieldWhenSeen = count;
    }
  };
  std::thread stopper([&] {
    while (!sorting)
      std::this_thread::yield();
    stop = true;
  });
  const std::vector<std::string> names = bench::OneBelowEquals(60000);
  EntryTable table = TableOf(names);

  Sort(table, 1, table.Length());
  stopper.join();

  EXPECT_EQ(yieldWhenSeen, 2);
  EXPECT_EQ(listener.Yields, 2);
  EXPECT_TRUE(NoneLostOrDuplicated(table, names));
}

// The same shape in a whole run, at a size where a sort that re-sorted the rest at every
// partition would take seconds on the level: a stop that arrives while the level is sorted
// ends the sort at that yield and the run at the scan's next stop check, before anything more
// is listed.
TEST(SortInsideARunTest, StopWhileALevelIsSortedEndsTheRunAtTheNextCheck) {
  constexpr int kParents = 20000;
  FakeFileSystem fs;
  for (const char* root : {"/R/", "/S/"}) {
    for (int k = 0; k < kParents; ++k) {
      std::string parent = root + std::string("p") + std::to_string(100000 + k) + "/";
      fs.AddDir(parent + "z/");
      if (k == kParents / 3) fs.AddDir(parent + "a/");
    }
  }
  SessionFixture f(fs);
  f.S.Tree[0].RootPath = "/R/";
  f.S.Tree[1].RootPath = "/S/";
  // Level 1, its marker and level 2 are in the table: the scan's yield after the last
  // listing comes first, then the sort's own.
  const int32_t levelAppended = 2 * kParents + 2;
  int seenWithTheLevel = 0;
  int64_t stoppedAt = 0;
  int listingsBeforeTheStop = 0;
  f.Listener.OnYield = [&](int64_t count) {
    if (stoppedAt != 0 || f.S.Tree[0].DirTable.Length() != levelAppended) return;
    if (++seenWithTheLevel == 3) {
      f.S.StopRequested = true;
      stoppedAt = count;
      listingsBeforeTheStop = fs.ListCount();
    }
  };

  RunComparison(f.S);

  ASSERT_NE(stoppedAt, 0) << "the level's sort never yielded";
  EXPECT_LE(f.Listener.Yields - stoppedAt, 2) << "the run went on after the stop";
  EXPECT_EQ(fs.ListCount(), listingsBeforeTheStop);
  EXPECT_EQ(f.S.Tree[0].DirCount, 0);  // the scan did not complete
  EXPECT_TRUE(f.S.Tree[1].DirTable.Empty());
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

// The sort a thread of its own runs gives the order the run's own sort gives, ties included,
// and a stop leaves every entry in the table once.
TEST(SortTableAlone, GivesTheRunsOrderAndStopsWithNothingLost) {
  EntryTable names;
  for (int k = 0; k < 3000; ++k) {
    const int key = (k * 7919) % 500;  // every key six times, out of order
    names.Append().Name = (k % 2 ? "n" : "N") + std::to_string(key);
    names[names.Length()].Data = k;
  }
  FakeFileSystem fs;
  SessionFixture fix(fs);
  EntryTable byRun = names;
  SortTable(fix.S, byRun, 1, byRun.Length());
  EntryTable alone = names;
  std::atomic<bool> stop{false};
  SortTableAlone(alone, 1, alone.Length(), stop);
  for (int32_t k = 1; k <= names.Length(); ++k) {
    ASSERT_EQ(alone[k].Name, byRun[k].Name) << k;
    ASSERT_EQ(alone[k].Data, byRun[k].Data) << k;
  }

  EntryTable stopped = names;
  stop = true;
  SortTableAlone(stopped, 1, stopped.Length(), stop);
  std::vector<int64_t> data;
  for (const EntryRec& entry : stopped)
    data.push_back(entry.Data);
  std::sort(data.begin(), data.end());
  for (int64_t k = 0; k < 3000; ++k)
    ASSERT_EQ(data[static_cast<size_t>(k)], k);
}

}  // namespace
}  // namespace vantrel
