// vantrel-bench-sort: times the engine's sort alone on levels of the shapes that make the
// first-entry-pivot quicksort quadratic, in memory, without the file system.

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "EntryTable.h"
#include "FileSystem.h"
#include "RunListener.h"
#include "Session.h"
#include "Sorting.h"

namespace {

class CountingListener : public vantrel::RunListener {
 public:
  bool Yield(float /*progress*/) override {
    ++Yields;
    return false;
  }
  long long Yields = 0;
};

vantrel::EntryTable Level(const std::vector<std::string>& names) {
  vantrel::EntryTable table;
  for (const std::string& name : names)
    table.Append().Name = name;
  return table;
}

// 60,000 parents each holding z, one of them also a, as the level gathers them.
std::vector<std::string> OneBelowEquals(int parents) {
  std::vector<std::string> names;
  for (int i = 0; i < parents; ++i) {
    names.push_back("z");
    if (i == parents / 3) names.push_back("a");
  }
  return names;
}

// Names in reverse order, each twice in two cases.
std::vector<std::string> ReversedTwins(int pairs) {
  std::vector<std::string> names;
  char name[16];
  for (int i = pairs - 1; i >= 0; --i) {
    std::snprintf(name, sizeof name, "d%06d", i);
    names.push_back(name);
    name[0] = 'D';
    names.push_back(name);
  }
  return names;
}

std::vector<std::string> AscendingDistinct(int count) {
  std::vector<std::string> names;
  char name[16];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "f%07d", i);
    names.push_back(name);
  }
  return names;
}

std::vector<std::string> AscendingTwins(int pairs) {
  std::vector<std::string> names = ReversedTwins(pairs);
  return std::vector<std::string>(names.rbegin(), names.rend());
}

}  // namespace

int main() {
  struct Shape {
    const char* label;
    std::vector<std::string> names;
  };
  const std::vector<Shape> shapes = {
      {"60,000 z and one a", OneBelowEquals(60000)},
      {"200,000 names reversed, each twice in two cases", ReversedTwins(100000)},
      {"200,000 distinct names ascending", AscendingDistinct(200000)},
      {"200,000 names ascending, each twice in two cases", AscendingTwins(100000)},
  };
  std::unique_ptr<vantrel::FileSystem> disk = vantrel::MakeDiskFileSystem(1);
  for (const Shape& shape : shapes) {
    CountingListener listener;
    vantrel::Session S(listener, *disk);
    vantrel::EntryTable table = Level(shape.names);
    const auto start = std::chrono::steady_clock::now();
    vantrel::SortTable(S, table, 1, table.Length());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-52s %8.3f s  %8lld yields\n", shape.label, seconds, listener.Yields);
  }
  return 0;
}
